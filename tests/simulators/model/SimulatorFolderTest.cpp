// Which searched folders count as a simulator's own: a folder that holds SimObjects (any letter
// case), or one inside a SimObjects folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "simulators/SimulatorFolder.h"

TEST(SimulatorFolder, HoldsOrLiesInSimObjects) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir().mkpath(dir.filePath("FSX/simobjects/Airplanes/C172")));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("Hangar/C172")));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("Other")));
  struct Case {
    const char* folder;
    bool simulator;
  };
  for (const Case& c : {Case{"FSX", true}, Case{"FSX/", true}, Case{"FSX/simobjects/Airplanes", true},
                        Case{"FSX/simobjects/Airplanes/C172/", true}, Case{"Hangar", false},
                        Case{"Hangar/C172", false}, Case{"Missing", false}}) {
    EXPECT_EQ(hb::IsSimulatorFolder(dir.filePath(QString::fromLatin1(c.folder))), c.simulator)
        << c.folder;
  }
  // A name in Windows form counts by its parts as well.
  EXPECT_TRUE(hb::IsSimulatorFolder(QStringLiteral("C:\\FSX\\SimObjects\\Airplanes")));
  EXPECT_FALSE(hb::AnySimulatorFolder({dir.filePath("Hangar"), dir.filePath("Other")}));
  EXPECT_TRUE(hb::AnySimulatorFolder({dir.filePath("Hangar"), dir.filePath("FSX")}));
}
