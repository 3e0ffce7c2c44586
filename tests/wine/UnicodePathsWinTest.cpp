// Windows paths with characters outside every ANSI code page (run under Wine): a simulator
// folder "Ärø Ωmega 機" is catalogued, its thumbnail made and kept, and its aircraft.cfg edited;
// names an older tool wrote in the ANSI code page still reach their files.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/Catalogue.h"
#include "files/files.h"
#include "pages/SaveEdits.h"
#include "text/inifile.h"
#include "thumbs/ThumbStore.h"
#include "thumbs/Thumbnailer.h"

using namespace hb;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class UnicodePathsWinTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void folderOutsideTheCodePageIsCataloguedThumbnailedAndEdited() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sim = dir.filePath(QString::fromUtf8("Ärø Ωmega 機"));
    const QString aircraft = sim + QString::fromUtf8("/SimObjects/Airplanes/Ωmega 機 Jet");
    QVERIFY(QDir().mkpath(aircraft + "/texture.1"));
    const QByteArray cfg =
        "[General]\r\natc_type=Omega\r\n[fltsim.0]\r\ntitle=Omega Jet\r\nsim=omega\r\n"
        "texture=1\r\nui_manufacturer=Omega\r\ndescription=old\r\n";
    {
      QFile f(aircraft + "/aircraft.cfg");
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(cfg), qint64(cfg.size()));
    }
    QImage picture(256, 128, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(aircraft + "/texture.1/thumbnail.jpg", "JPEG"));

    Catalogue catalogue;
    catalogue.Thumbnails = thumbs::OpenShared(dir.filePath("cache"));
    QVERIFY(catalogue.Thumbnails);
    BuildObserver quiet;
    BuildOptions options;
    options.cache = catalogue.Thumbnails;
    BuildDatabase(catalogue, QStringList{sim}, quiet, options);
    const ThumbnailRecord* record = catalogue.AirData(0, 0);
    QVERIFY(record);
    QCOMPARE(QDir::cleanPath(record->Folder), QDir::cleanPath(aircraft));
    QVERIFY(record->HasThumbnail);
    const std::string thumb = record->ThumbnailFile.toStdString();
    QVERIFY(files::IsFile(thumb));
    const std::optional<QByteArray> kept = catalogue.Thumbnails->Fetch(thumb, record->Stamp);
    QVERIFY(kept && !kept->isEmpty());

    ini::IniFile ini(QString(aircraft + "/aircraft.cfg").toStdString());
    QCOMPARE(ini.ReadString("fltsim.0", "title", ""), std::string("Omega Jet"));
    pages::SaveSectionEdits(ini, "fltsim.0", {{"description", "new"}}, nullptr);
    QByteArray edited = cfg;
    edited.replace("description=old", "description=new");
    QCOMPARE(ReadAll(aircraft + "/aircraft.cfg"), edited);
    QCOMPARE(QDir(aircraft).entryList(QDir::Files | QDir::Hidden), QStringList{"aircraft.cfg"});
  }

  void namesInTheAnsiCodePageStillReachTheirFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath(QString::fromUtf8("café.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const std::string folder = dir.path().toStdString() + "/";
    QVERIFY(files::IsFile(folder + "caf\xC3\xA9.txt"));  // UTF-8, the program's
    QVERIFY(files::IsFile(folder + "caf\xE9.txt"));      // Windows-1252, an older archive's
    const std::vector<files::DirEntry> listed = files::ListDirectory(folder);
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed[0].name, std::string("caf\xC3\xA9.txt"));
  }
};

QTEST_MAIN(UnicodePathsWinTest)
#include "UnicodePathsWinTest.moc"
