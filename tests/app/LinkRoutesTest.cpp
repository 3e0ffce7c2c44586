// The pages' link table: every welcome-page target in any case and with blanks, the check
// report's links by their prefix, unknown targets, and the manual beside the program.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/LinkRoutes.h"
#include "hbtest/UrlOpener.h"

using namespace hb;

// The first test drives the link table with callbacks that write down what they were asked for.
// The other two call OpenManual on a temporary folder, with and without something that takes the
// address.
class LinkRoutesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void pageLinks_data() {
    QTest::addColumn<QString>("src");
    // The callbacks expected to run, in order; an empty list stands for a link that must be turned
    // down.
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("list") << "ShowAircraftList" << QStringList{"list 0"};
    QTest::newRow("thumb") << "ShowAircraftList:Thumb" << QStringList{"list 1"};
    QTest::newRow("thumb, other case and blanks") << "  showaircraftlist:THUMB \t"
                                                  << QStringList{"list 1"};
    QTest::newRow("gallery") << "ShowAircraftList:Gallerie" << QStringList{"list 2"};
    QTest::newRow("callsigns") << "Callsigns" << QStringList{"callsigns"};
    QTest::newRow("options") << "OpenOptions" << QStringList{"options"};
    QTest::newRow("manual") << "Manual" << QStringList{"manual"};
    QTest::newRow("check catalogue") << " checkCatalogue " << QStringList{"check"};
    // A report link is passed on whole, trimmed of its blanks but in the case it was written in,
    // as the next row shows.
    QTest::newRow("a report link") << " CheckSelect:12 " << QStringList{"report CheckSelect:12"};
    QTest::newRow("a report link, other case") << "checkrenumber:0"
                                               << QStringList{"report checkrenumber:0"};
    QTest::newRow("unknown") << "ShowAircraftList:Other" << QStringList{};
    QTest::newRow("a web address") << "http://example.com/" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void pageLinks() {
    QFETCH(QString, src);
    QFETCH(QStringList, calls);
    QStringList seen;
    // Each callback adds one word to seen. "ShowAircraftList:Thumb" reaches the first one with
    // style 1 and leaves "list 1".
    const LinkRoutes routes = PageLinks(
        {[&](int style) { seen << QStringLiteral("list %1").arg(style); },
         [&] { seen << "callsigns"; }, [&] { seen << "options"; }, [&] { seen << "manual"; },
         [&] { seen << "check"; }, [&](const QString& link) { seen << "report " + link; }});
    // Route has to say whether it took the link, and the comparison after it proves that exactly
    // one callback ran, or none.
    QCOMPARE(routes.Route(src), !calls.isEmpty());
    QCOMPARE(seen, calls);
  }

  void manualOpensTheFileBesideTheProgram() {
    // Made before OpenManual is called, so that the address is collected here and no program is
    // started.
    hbtest::UrlOpener opened;
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // Missing: nothing is opened, and the user is told where it was looked for.
    QCOMPARE(OpenManual(folder),
             QStringLiteral("The manual %1 was not found.")
                 .arg(QDir::toNativeSeparators(ManualPath(folder))));
    QVERIFY(opened.urls.isEmpty());

    const QString manual = dir.filePath(QStringLiteral("Hangarbook_Manual_1_5.pdf"));
    QCOMPARE(ManualPath(folder), manual);
    QFile f(manual);
    // An empty file is enough, since only its presence is looked at before it is handed over.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // An empty string means success; otherwise the result is the sentence to show to the user.
    QCOMPARE(OpenManual(folder), QString());
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(manual)});
  }

  void manualWithNothingToOpenItSaysSo() {
    // The offscreen platform opens no documents: the desktop without a launcher.
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The file exists this time, so the message can only come from the failed attempt to open it.
    QFile f(ManualPath(folder));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(OpenManual(folder),
             QStringLiteral("This desktop has no program set up to open the manual %1.")
                 .arg(QDir::toNativeSeparators(ManualPath(folder))));
  }
};

QTEST_MAIN(LinkRoutesTest)
#include "LinkRoutesTest.moc"
