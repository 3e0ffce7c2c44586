// The program's texts go through the translation: the template gathered at build time holds the
// texts of every feature, and with a translation loaded (a pseudo one that brackets every text)
// each caption of the built window comes out translated.
#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "common/Dialogs.h"
#include "common/Translations.h"
#include "hbtest/AppPaths.h"
#include "hbtest/FleetFixture.h"

using namespace hb;

namespace {

// One opening bracket anywhere is enough, so a caption joined from a translated piece and a plain
// name, such as "⟦Open⟧ fsx", counts as translated.
bool Translated(const QString& text) {
  return text.startsWith(u'⟦') || text.contains(u'⟦');
}

// A caption worth checking: not empty and not only figures and signs.
bool Worded(QString text) {
  text.remove(u'&');
  for (const QChar c : text)
    if (c.isLetter()) return true;
  return false;
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void templateHoldsTheTextsOfEveryFeature_data() {
    QTest::addColumn<QString>("source");
    // One text each, from code and from .ui files.
    QTest::newRow("app menu") << QStringLiteral("&amp;File");
    QTest::newRow("about box") << QStringLiteral("About Hangarbook");
    QTest::newRow("callsigns") << QStringLiteral("Edit Airline Callsigns");
  }
  void templateHoldsTheTextsOfEveryFeature() {
    QFETCH(QString, source);
    QFile file(QStringLiteral(HB_TRANSLATION_TEMPLATE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString ts = QString::fromUtf8(file.readAll());
    // Matching the whole element keeps a longer text that merely contains the wanted one from
    // passing.
    QVERIFY2(ts.contains(QStringLiteral("<source>") + source + QStringLiteral("</source>")),
             qPrintable(source));
  }

  void noTranslationForTheSystemsLanguageLeavesTheEnglish() {
    QTemporaryDir empty;
    // The locale is passed in, so the outcome does not hang on the language of the machine running
    // the test.
    QVERIFY(InstallTranslations(QLocale(QLocale::German), {empty.path()}).isEmpty());
  }

  void translatedWindowShowsEveryCaptionTranslated() {
    // Loaded before the window is constructed, so captions looked up during construction already
    // find the translation.
    const QStringList loaded =
        InstallTranslations(QLocale(QLocale::German), {QStringLiteral(HB_PSEUDO_FOLDER)});
    QVERIFY2(!loaded.isEmpty(), HB_PSEUDO_FOLDER);

    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    // Set before the window exists, to keep what it stores under these paths inside the temporary
    // folder.
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (home + QStringLiteral("/state")).toUtf8());
    const QString sim = fixture::WriteFleet(home + QStringLiteral("/fsx"));
    fixture::WriteSettings(hbtest::AppPathsIn(home).settingsFile, {sim});
    ScriptedDialogs dialogs;
    MainWindow window(hbtest::AppPathsIn(home), dialogs);
    window.show();
    // The spy must be in place before Build(), or an end signalled during that call would be
    // missed.
    QSignalSpy ended(&window, &MainWindow::buildEnded);
    window.Browser().Build();
    // wait() only notices a further signal, hence the look at those already recorded first.
    QVERIFY(!ended.isEmpty() || ended.wait(30000));

    QStringList untranslated;
    // Gathers misses instead of failing on the first, so one run lists them all.
    const auto note = [&](const QString& what, const QString& text) {
      if (Worded(text) && !Translated(text)) untranslated << what + QStringLiteral(": ") + text;
    };
    note(QStringLiteral("window title"), window.windowTitle());
    for (const QAction* action : window.findChildren<QAction*>()) {
      if (action->isSeparator()) continue;
      note(QStringLiteral("action"), action->text());
      // A tip that only repeats the caption, as "Open" does for "&Open", is already covered by the
      // check above.
      if (action->toolTip() != action->text() && !action->toolTip().isEmpty() &&
          action->toolTip() != QString(action->text()).remove(u'&'))
        note(QStringLiteral("action tip"), action->toolTip());
    }
    for (const QMenu* menu : window.findChildren<QMenu*>()) note(QStringLiteral("menu"), menu->title());
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
      note(QStringLiteral("button"), button->text());
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) note(QStringLiteral("box"), box->title());
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
      note(QStringLiteral("placeholder"), edit->placeholderText());
    for (const QDockWidget* dock : window.findChildren<QDockWidget*>())
      note(QStringLiteral("dock"), dock->windowTitle());
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>())
      for (int i = 0; i < tabs->count(); ++i) note(QStringLiteral("tab"), tabs->tabText(i));
    untranslated.removeDuplicates();
    // Printed before the check, since a failing QVERIFY leaves the function at once.
    for (const QString& line : untranslated) qInfo("untranslated %s", qPrintable(line));
    QVERIFY(untranslated.isEmpty());
  }
};

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
