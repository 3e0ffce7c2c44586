// Catalogue builds that follow a simulator's lists, over fake Wine prefixes: every aircraft is
// listed once, however often its folder is reached, and the lists are read at every build.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <string>

#include "FakePrefix.h"
#include "catalogue/Catalogue.h"
#include "common/EventLog.h"
#include "text/inifile.h"

namespace {

void Aircraft(const fixture::FakePrefix& p, const QString& folder, const std::string& model) {
  p.Write(folder + "/aircraft.cfg", "[General]\r\natc_type=Test\r\natc_model=" + model +
                                        "\r\n[fltsim.0]\r\ntitle=" + model +
                                        "\r\nui_variation=" + model + "\r\n");
}

struct Built {
  hb::Catalogue catalogue;
  QStringList log;
  QStringList models;  // airmodel of every aircraft node
};

std::unique_ptr<Built> Build(const fixture::FakePrefix& p, const QStringList& dirs,
                             const QString& simulator, const QString& folder) {
  std::string ini = "[Directories]\r\nDirCount=" + std::to_string(dirs.size()) + "\r\n";
  for (int i = 0; i < dirs.size(); ++i)
    ini += "Dir" + std::to_string(i) + "=" + dirs[i].toStdString() + "\r\n";
  ini += "[Simulator]\r\nName=" + simulator.toStdString() + "\r\nFolder=" + folder.toStdString() +
         "\r\nWinePrefix=" + p.Prefix().toStdString() + "\r\n";
  const hb::ini::IniFile settings(p.Write("FSXHangarbook.ini", ini).toStdString());
  auto b = std::make_unique<Built>();
  hb::BuildObserver observer;
  const qsizetype first = hb::Log().LogLines().size();
  hb::BuildDatabase(b->catalogue, settings, observer);
  for (qsizetype i = first; i < hb::Log().LogLines().size(); ++i)
    b->log << hb::Log().LogLines()[i].mid(24);
  for (int k = 0; k < b->catalogue.Database.ChildCount(); ++k)
    b->models << QString::fromStdU16String(
        b->catalogue.Database.Child(k)->AttributeValue(u"airmodel"));
  return b;
}

void ExpectOnce(const Built& b, QStringList expected) {
  QStringList models = b.models;
  models.sort();
  expected.sort();
  EXPECT_EQ(models, expected) << b.log.join(u'\n').toStdString();
  EXPECT_EQ(
      QSet<QString>(b.catalogue.AircraftFiles.begin(), b.catalogue.AircraftFiles.end()).size(),
      b.catalogue.AircraftFiles.size());
}

}  // namespace

TEST(SimulatorBuild, BoxedFsxWithAnFsxCfgEntry) {
  fixture::FakePrefix p;
  const QString fsx = p.Folder("pfx/drive_c/Program Files/Microsoft Games/FSX");
  Aircraft(p, fsx + "/SimObjects/Airplanes/C172", "C172");
  Aircraft(p, fsx + "/SimObjects/Airplanes/B737", "B737");
  Aircraft(p, p.DriveD() + "/Addons/Planes/DC3", "DC3");
  Aircraft(p, p.DriveD() + "/Addons/Planes/Sub/Dash8", "Dash8");
  p.Write("pfx/drive_c/users/pilot/AppData/Roaming/Microsoft/FSX/fsx.cfg",
          "[Main]\r\nSimObjectPaths.0=SimObjects\\Airplanes\r\n"
          "SimObjectPaths.1=D:\\Addons\\Planes\r\n");
  // The user lists the simulator's folder and, on its own, a folder inside one the list names.
  const auto b = Build(p, {fsx + "/", p.DriveD() + "/Addons/Planes/Sub"},
                       "Microsoft Flight Simulator X", fsx + "/");
  ExpectOnce(*b, {"C172", "B737", "DC3", "Dash8"});
  EXPECT_EQ(b->catalogue.SearchFolders,
            (QStringList{fsx + "/", p.DriveD() + "/Addons/Planes/Sub"}));
  EXPECT_EQ(b->catalogue.SimulatorFolders, QStringList{p.DriveD() + "/Addons/Planes"});
  EXPECT_EQ(b->catalogue.FollowedSimulator, "Microsoft Flight Simulator X");
  EXPECT_TRUE(b->log.contains("(S) (-) Already searched " + fsx + "/SimObjects/Airplanes"));
  EXPECT_TRUE(b->log.contains("(S) Path " + p.DriveD() + "/Addons/Planes"));
  // The simulator's lines come after the user's folders and before the files are loaded.
  EXPECT_LT(b->log.indexOf("(D) Path " + p.DriveD() + "/Addons/Planes/Sub"),
            b->log.indexOf("(S) Path " + p.DriveD() + "/Addons/Planes"));
  EXPECT_LT(b->log.indexOf("(S) Path " + p.DriveD() + "/Addons/Planes"),
            b->log.indexOf("Loading Aircraft files"));
}

TEST(SimulatorBuild, Prepar3DWithTwoPackagesAndOneAddedLater) {
  fixture::FakePrefix p;
  const QString sim = p.Folder("pfx/drive_c/Program Files/Lockheed Martin/Prepar3D v5");
  Aircraft(p, sim + "/SimObjects/Airplanes/F22", "F22");
  const QString addOns = p.Documents() + "/Prepar3D v5 Add-ons";
  auto package = [&](const QString& folder, const std::string& model) {
    Aircraft(p, folder + "/SimObjects/Airplanes/" + QString::fromStdString(model), model);
    p.Write(folder + "/add-on.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimBase.Document Type=\"AddOnXml\" "
            "version=\"4,0\" id=\"add-on\"><AddOn.Name>" +
                model +
                "</AddOn.Name><AddOn.Component><Category>SimObjects</Category>"
                "<Path>SimObjects\\Airplanes</Path></AddOn.Component></SimBase.Document>\n");
  };
  package(addOns + "/Alpha", "A10");              // in add-ons.cfg and discovered: once
  package(p.DriveD() + "/Packages/Beta", "B52");  // in add-ons.cfg only
  p.Write(
      "pfx/drive_c/ProgramData/Lockheed Martin/Prepar3D v5/add-ons.cfg",
      "[Package.0]\r\nPATH=C:\\users\\pilot\\Documents\\Prepar3D v5 Add-ons\\Alpha\r\n"
      "ACTIVE=true\r\nREQUIRED=false\r\nTITLE=Alpha\r\n"
      "[Package.1]\r\nPATH=D:\\Packages\\Beta\r\nACTIVE=true\r\nREQUIRED=false\r\nTITLE=Beta\r\n");
  const auto first = Build(p, {sim}, "Prepar3D v5", sim);
  ExpectOnce(*first, {"F22", "A10", "B52"});
  EXPECT_EQ(first->catalogue.SimulatorFolders.size(), 2);

  // Installed after the first build, by dropping it into the discovery folder: the next build
  // (a Reload) lists it without a visit to Options.
  package(addOns + "/Gamma", "C130");
  const auto second = Build(p, {sim}, "Prepar3D v5", sim);
  ExpectOnce(*second, {"F22", "A10", "B52", "C130"});
  EXPECT_EQ(second->catalogue.SimulatorFolders.size(), 3);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
