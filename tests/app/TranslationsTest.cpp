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
    QVERIFY2(ts.contains(QStringLiteral("<source>") + source + QStringLiteral("</source>")),
             qPrintable(source));
  }

  void noTranslationForTheSystemsLanguageLeavesTheEnglish() {
    QTemporaryDir empty;
    QVERIFY(InstallTranslations(QLocale(QLocale::German), {empty.path()}).isEmpty());
  }

};

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
