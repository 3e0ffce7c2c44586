// The callsign page: loading, groups, in-place editing, adding and removing, each change
// written back to the file, driven offscreen with a fake main window.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "hbtest/FakeMainContext.h"
#include "callsigns/CallsignEditor.h"
#include "callsigns/CallsignFile.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "files/files.h"
#include "hbtest/QtFiles.h"

using hbtest::FakeMainWindow;

using hbtest::ReadAll;
using hbtest::WriteAll;

namespace {

// The callsign page as the main window lays it out: the list with the hidden edit box beside
// it, both children of one page.
struct Page {
  explicit Page(const QString& settingsPath) : ctx(settingsPath) {
    page.resize(420, 320);
    auto* layout = new QVBoxLayout(&page);
    list = new hb::GroupedListView(&page);
    list->setObjectName("callsignList");
    layout->addWidget(list);
    edit = new QLineEdit(&page);
    edit->setObjectName("callsignEdit");
    editor = std::make_unique<hb::CallsignEditor>(ctx.Context(), ctx.settings, ctx.callsigns,
                                                  list, edit);
  }

  int ItemOf(const QString& caption) const {
    for (int i = 0; i < list->ListModel()->ItemCount(); ++i)
      if (list->ListModel()->Caption(i) == caption) return i;
    return -1;
  }
  QStringList Captions() const {
    QStringList out;
    for (int i = 0; i < list->ListModel()->ItemCount(); ++i) out << list->ListModel()->Caption(i);
    return out;
  }
  // Double click on the entry with this caption, type text, press Enter.
  void Edit(const QString& caption, const QString& text) {
    list->SelectItem(ItemOf(caption));
    editor->ViewCallsignDblClick();
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), caption);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  FakeMainWindow ctx;
  QWidget page;
  hb::GroupedListView* list;
  QLineEdit* edit;
  std::unique_ptr<hb::CallsignEditor> editor;
};

}  // namespace

class CallsignEditorTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir tmp_;
  QString CfgPath() const { return tmp_.filePath("airlines.cfg"); }
  QString SettingsPath() const { return tmp_.filePath("FSXHangarbook.ini"); }

  std::unique_ptr<Page> Open(const QByteArray& file, bool configure = true) {
    WriteAll(CfgPath(), file);
    WriteAll(SettingsPath(), configure ? "[Global]\r\nCSCallsign=" + QFile::encodeName(CfgPath()) + "\r\n"
                                       : QByteArray());
    auto page = std::make_unique<Page>(SettingsPath());
    page->page.show();
    page->editor->LoadCallsigns();
    return page;
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(tmp_.isValid()); }
  void cleanup() { hb::files::SetWriteFaultForTesting({}); }

  void fiveHundredLinesWithThreeBlank() {
    QByteArray crlf;
    for (int i = 0; i < 500; ++i)
      crlf += ((i == 7 || i == 250 || i == 499) ? QByteArray(i == 250 ? " \t" : "")
                                                : "Airline " + QByteArray::number(i)) + "\r\n";
    auto p = Open(crlf);
    QCOMPARE(p->ctx.callsigns.size(), 500);
    QCOMPARE(p->list->ListModel()->ItemCount(), 497);
    p->editor->AddCallsign();
    QCOMPARE(p->list->ListModel()->Caption(p->list->SelectedItem()), QStringLiteral("Unnamed500"));
    QVERIFY(p->edit->isVisible());
    QCOMPARE(p->edit->text(), QStringLiteral("Unnamed500"));
    p->editor->AddCallsign();
    QCOMPARE(p->ctx.callsigns.mid(500), (QStringList{"Unnamed500", "Unnamed501"}));
    QCOMPARE(p->list->ListModel()->ItemCount(), 499);
    QCOMPARE(ReadAll(CfgPath()), crlf);  // adding alone writes nothing
  }

  void groupsByFirstLetter() {
    auto p = Open("zulu air\r\nAlpha\r\n1Time\r\n Blank\r\n\xc9toile\r\n[hdr]\r\nunited\r\n");
    const hb::GroupedListModel* m = p->list->ListModel();
    QVERIFY(m->GroupViewEnabled());
    QCOMPARE(m->GroupCount(), 27);
    QCOMPARE(m->GroupIdAt(0), 27);
    QCOMPARE(m->GroupHeaderAt(0), QStringLiteral("Other"));
    for (int k = 1; k <= 26; ++k) {
      QCOMPARE(m->GroupIdAt(k), k);
      QCOMPARE(m->GroupHeaderAt(k), QString(QChar(u'A' + k - 1)));
    }
    const std::pair<QString, int> cases[] = {
        {"zulu air", 26}, {"Alpha", 1}, {"1Time", 27}, {" Blank", 27},
        {QString::fromUtf8("\xc3\x89toile"), 27}, {"[hdr]", 27}, {"united", 21}};
    for (const auto& [caption, group] : cases)
      QCOMPARE(m->GroupOfItem(p->ItemOf(caption)), group);
    QVERIFY(hb::Log().LogLines().last().endsWith("Updating Callsign list."));
  }

  void editCommittedWithEnter_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("CR LF") << QByteArray("Alpha\r\nBravo\r\n") << "Bravo" << "Bravo Air"
                           << QByteArray("Alpha\r\nBravo Air\r\n");
    QTest::newRow("lone LF") << QByteArray("Alpha\nBravo\n") << "Alpha" << "Alpha2"
                             << QByteArray("Alpha2\r\nBravo\r\n");
    QTest::newRow("lone CR, no last line end") << QByteArray("Alpha\rBravo") << "Bravo" << "B"
                                               << QByteArray("Alpha\r\nB\r\n");
    QTest::newRow("to empty text") << QByteArray("Alpha\r\nBravo\r\n") << "Alpha" << ""
                                   << QByteArray("\r\nBravo\r\n");
    QTest::newRow("second of two case twins") << QByteArray("KLM\r\nklm\r\n") << "klm" << "KLM Royal"
                                              << QByteArray("KLM\r\nKLM Royal\r\n");
    QTest::newRow("first of two case twins") << QByteArray("klm\r\nKLM\r\n") << "KLM" << "Dutch"
                                             << QByteArray("klm\r\nDutch\r\n");
    QTest::newRow("blank lines and a zero byte kept")
        << QByteArray("A\0b\r\n\r\n  \r\nC\n", 12) << "C" << "Charlie"
        << QByteArray("A\0b\r\n\r\n  \r\nCharlie\r\n", 20);
    QTest::newRow("Windows-1252 bytes kept") << QByteArray("A\xe9ro\r\nBravo\r\n") << "Bravo"
                                             << QString::fromUtf8("Br\xc3\xa9sil")
                                             << QByteArray("A\xe9ro\r\nBr\xe9sil\r\n");
  }

  void editCommittedWithEnter() {
    QFETCH(QByteArray, file);
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    auto p = Open(file);
    p->Edit(entry, text);
    QVERIFY(!p->edit->isVisible());
    QCOMPARE(ReadAll(CfgPath()), written);
    QVERIFY(p->list->hasFocus() || !QGuiApplication::focusWindow());
    // The list shows the file's entries again, the edited one included unless it is blank.
    QCOMPARE(p->Captions().contains(text), !text.trimmed().isEmpty());
    QVERIFY(!p->Captions().contains(entry) || file.count(entry.toLatin1()) > 1);
  }

  void removeTakesTheEntrysOwnLine() {
    auto p = Open("KLM\r\nklm\nAir\r\n");
    p->editor->RemoveCallsign();  // nothing selected
    QCOMPARE(ReadAll(CfgPath()), QByteArray("KLM\r\nklm\nAir\r\n"));
    p->list->SelectItem(p->ItemOf("klm"));
    p->editor->RemoveCallsign();
    QCOMPARE(ReadAll(CfgPath()), QByteArray("KLM\r\nAir\r\n"));
    QCOMPARE(p->Captions().size(), 2);
    QVERIFY(p->Captions().contains("KLM"));
  }

  void clickDropsTheEdit() {
    auto p = Open("Alpha\r\nBravo\r\n");
    p->list->SelectItem(p->ItemOf("Bravo"));
    p->editor->ViewCallsignDblClick();
    QTest::keyClicks(p->edit, "XYZ");
    QTest::keyClick(p->edit, Qt::Key_Escape);  // no special meaning
    QVERIFY(p->edit->isVisible());
    QTest::mouseClick(p->list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!p->edit->isVisible());
    QCOMPARE(p->ctx.callsigns, (QStringList{"Alpha", "Bravo"}));
    QCOMPARE(ReadAll(CfgPath()), QByteArray("Alpha\r\nBravo\r\n"));
  }

  // A real double click opens the editor and leaves it open: the release of the second click
  // arrives as a click, which must not close it again. Typing then goes to the editor.
  void doubleClickOpensTheEditorAndLeavesItOpen_data() {
    QTest::addColumn<bool>("qtestDClick");
    QTest::newRow("QTest::mouseDClick") << true;
    QTest::newRow("press, release, double click, release") << false;
  }
  void doubleClickOpensTheEditorAndLeavesItOpen() {
    QFETCH(bool, qtestDClick);
    auto p = Open("Alpha\r\nBravo\r\n");
    QVERIFY(QTest::qWaitForWindowExposed(&p->page));
    QWidget* vp = p->list->viewport();
    const QPoint at = vp->mapFrom(p->list, p->list->ItemRect(p->ItemOf("Bravo")).center());
    if (qtestDClick) {
      QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
    } else {
      QTest::mousePress(vp, Qt::LeftButton, {}, at);
      QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
      QMouseEvent dbl(QEvent::MouseButtonDblClick, at, vp->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(vp, &dbl);
      QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    }
    QApplication::processEvents();
    QVERIFY(p->edit->isVisible());
    QCOMPARE(p->edit->text(), QStringLiteral("Bravo"));
    p->edit->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "Charlie");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!p->edit->isVisible());
    QCOMPARE(ReadAll(CfgPath()), QByteArray("Alpha\r\nCharlie\r\n"));
    // A single click afterwards still closes an open editor.
    p->list->SelectItem(p->ItemOf("Alpha"));
    p->editor->ViewCallsignDblClick();
    QTest::mouseClick(vp, Qt::LeftButton, {}, at);
    QVERIFY(!p->edit->isVisible());
  }

  // A byte-order mark is no part of the first entry and stays in the file.
  void byteOrderMarkIsKept() {
    auto p = Open("\xEF\xBB\xBF" "Alpha\r\nBravo\r\n");
    QCOMPARE(p->Captions().value(0), QStringLiteral("Alpha"));
    QCOMPARE(p->list->ListModel()->GroupOfItem(p->ItemOf("Alpha")), 1);
    p->Edit("Bravo", "Charlie");
    QCOMPARE(ReadAll(CfgPath()), QByteArray("\xEF\xBB\xBF" "Alpha\r\nCharlie\r\n"));
  }

  void reloadClosesAnOpenEditor() {
    auto p = Open("Alpha\r\nBravo\r\n");
    p->list->SelectItem(p->ItemOf("Bravo"));
    p->editor->ViewCallsignDblClick();
    p->edit->setText("Typed");
    WriteAll(CfgPath(), "Xray\r\nYankee\r\n");
    p->editor->LoadCallsigns();  // the start-up sequence again, e.g. after Options
    // Its entry is gone; left open, Enter would put the typed text over whatever is selected.
    QVERIFY(!p->edit->isVisible());
    QCOMPARE(p->Captions(), (QStringList{"Xray", "Yankee"}));
  }

  void committingAnAddedEntryWritesIt() {
    auto p = Open("Alpha\r\nBravo\r\n");
    p->editor->AddCallsign();
    QCOMPARE(p->edit->text(), QStringLiteral("Unnamed2"));
    p->edit->setText("Iberia");
    QTest::keyClick(p->edit, Qt::Key_Enter);
    QCOMPARE(ReadAll(CfgPath()), QByteArray("Alpha\r\nBravo\r\nIberia\r\n"));
    QCOMPARE(p->list->ListModel()->GroupOfItem(p->ItemOf("Iberia")), 9);
  }

  void withoutAFileNothingChanges() {
    auto p = Open("Alpha\r\n", /*configure=*/false);
    QCOMPARE(p->list->ListModel()->ItemCount(), 0);
    p->editor->AddCallsign();
    QCOMPARE(p->list->ListModel()->ItemCount(), 0);
    QVERIFY(p->ctx.callsigns.isEmpty());

    // Configured at start, gone before the edit is committed: the typed text is dropped.
    auto q = Open("Alpha\r\n");
    QFile::remove(CfgPath());
    q->Edit("Alpha", "Beta");
    QVERIFY(!q->edit->isVisible());
    QVERIFY(!QFile::exists(CfgPath()));
    QCOMPARE(q->ctx.callsigns, QStringList{"Alpha"});
  }

  void refusedWriteIsReportedAndWrittenLater() {
    auto p = Open("Alpha\r\nBravo\r\n");
    hb::files::SetWriteFaultForTesting([](const std::string&) { return false; });
    p->Edit("Alpha", "Alpine");
    QCOMPARE(p->ctx.Calls("ShowMessage").size(), size_t(1));
    QVERIFY(p->ctx.Calls("ShowMessage")[0].text.contains("airlines.cfg"));
    QCOMPARE(ReadAll(CfgPath()), QByteArray("Alpha\r\nBravo\r\n"));
    hb::files::SetWriteFaultForTesting({});
    p->list->SelectItem(p->ItemOf("Bravo"));
    p->editor->RemoveCallsign();
    QCOMPARE(ReadAll(CfgPath()), QByteArray("Alpine\r\n"));
  }

  void fileThatCannotBeReadIsNeverReplaced() {
#ifdef Q_OS_WIN
    QSKIP("needs a file that exists and fails to read (Linux: /proc/self/mem)");
#endif
    // As root no permission bit refuses a read; this link's target exists and fails to read.
    const QString link = tmp_.filePath("unreadable.cfg");
    QFile::remove(link);
    QVERIFY(QFile::link("/proc/self/mem", link));
    WriteAll(SettingsPath(), "[Global]\r\nCSCallsign=" + QFile::encodeName(link) + "\r\n");
    Page p(SettingsPath());
    p.page.show();
    p.editor->LoadCallsigns();
    QCOMPARE(p.list->ListModel()->ItemCount(), 0);
    p.editor->AddCallsign();
    QTest::keyClick(p.edit, Qt::Key_Return);
    const auto messages = p.ctx.Calls("ShowMessage");
    QCOMPARE(messages.size(), size_t(1));
    QVERIFY2(messages[0].text.contains("cannot be read"), qPrintable(messages[0].text));
    QVERIFY(QFileInfo(link).isSymLink());
    QFile::remove(link);
  }

  // A file past the bound lists nothing, says so in the log, and is never replaced.
  void oversizedFileIsNotReadNorReplaced() {
    QByteArray big = "Alpha\r\n";
    big += QByteArray(int(hb::callsigns::kMaxFileSize), 'x');
    auto p = Open(big);
    QCOMPARE(p->list->ListModel()->ItemCount(), 0);
    QVERIFY(p->ctx.callsigns.isEmpty());
    QVERIFY(hb::Log().LogLines().join('\n').contains(
        QStringLiteral("Callsign file %1 is larger than 4 MB and was not read.").arg(CfgPath())));
    p->editor->AddCallsign();
    QTest::keyClick(p->edit, Qt::Key_Return);
    QCOMPARE(p->ctx.Calls("ShowMessage").size(), size_t(1));
    QCOMPARE(QFileInfo(CfgPath()).size(), qint64(big.size()));
  }

  void theListMenuCommandsAddAndRemove() {
    auto p = Open("Alpha\r\n");
    p->editor->addAction()->trigger();
    QCOMPARE(p->ctx.callsigns.size(), 2);
    p->editor->removeAction()->trigger();  // removes the selected Unnamed1
    QCOMPARE(p->ctx.callsigns, QStringList{"Alpha"});
  }

  void editorLiesOverColumnZeroAndScreenshot() {
    auto p = Open("Air Canada\r\nAir France\r\nBritish Airways\r\nKLM\r\nklm cityhopper\r\n"
                  "Lufthansa\r\n1Time\r\nQantas\r\n");
    QVERIFY(QTest::qWaitForWindowExposed(&p->page));
    p->list->SelectItem(p->ItemOf("KLM"));
    p->editor->ViewCallsignDblClick();
    const QRect item = p->list->ItemRect(p->ItemOf("KLM"));
    QCOMPARE(p->edit->x(), p->list->x() + 3);
    QCOMPARE(p->edit->y(), p->list->y() + item.top());
    QCOMPARE(p->edit->width(), 300);
    QCOMPARE(p->edit->height(), item.height());
    QCOMPARE(p->list->ColumnWidth(0), 300);
    QCOMPARE(p->list->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Airline Name / Callsign"));
    p->list->SelectItem(-1);
    p->editor->ViewCallsignDblClick();  // no selection: the editor stays where it is
    const QString dir = qEnvironmentVariable("HB_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
      QDir().mkpath(dir);
      p->list->SelectItem(p->ItemOf("KLM"));
      QVERIFY(p->page.grab().save(dir + "/callsigns_editing.png"));
    }
  }
};

QTEST_MAIN(CallsignEditorTest)
#include "CallsignEditorTest.moc"
