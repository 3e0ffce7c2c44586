// What the install commands must survive: another writer of the file meanwhile, sparse archive
// members, an install killed half-way, an undo step that cannot be read, and downloads built to
// keep the program busy.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>

#include "ArchiveWriter.h"
#include "InstallFixture.h"
#include "files/files.h"
#include "install/Install.h"
#include "install/Package.h"
#include "undo/UndoStore.h"

namespace hi = hb::install;
using fixture::Lines;
using fixture::Member;
using fixture::ReadFile;
using fixture::WriteFile;
using Type = fixture::Member::Type;

namespace {

const std::string kCfg = Lines(
    {"[fltsim.0]", "title=Cessna Base", "sim=c172", "texture=", "", "[General]", "atc_type=Cessna"},
    "\r\n");

// A repaint of texture.<name> with its block in a readme.
std::vector<Member> Repaint(const std::string& name) {
  return {{"texture." + name + "/", "", Type::Dir},
          {"texture." + name + "/thumbnail.jpg", "JPEG " + name},
          {"texture." + name + "/c172.bmp", std::string(3000, 'b')},
          {"readme.txt", "Add this:\r\n\r\n[fltsim.x]\r\ntitle=Cessna " + name +
                             "\r\nsim=c172\r\ntexture=" + name + "\r\n\r\nEnjoy.\r\n"}};
}

struct FaultReset {
  ~FaultReset() { hb::files::SetWriteFaultForTesting({}); }
};

// Runs work in a child process that work ends with SIGKILL, as kill -9 ends a real one: what
// it leaves stays. True when the child died so.
bool KilledIn(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class InstallSafetyTest : public fixture::InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    WriteFile(Cfg(), kCfg);
  }
  // The package and the plan of texture.<name> into `cfg` (default: the fixture's).
  struct Prepared {
    std::unique_ptr<hi::Package> package;
    hi::TexturePlan plan;
  };
  Prepared Prepare(const std::string& name, const std::string& cfg = {}) {
    const std::string zip = home / (name + ".zip");
    if (!std::filesystem::exists(zip)) fixture::WriteArchive(zip, "zip", Repaint(name));
    Prepared p;
    p.package = std::make_unique<hi::Package>(hi::Package::Open(zip));
    const auto offers = hi::TextureOffers(*p.package);
    EXPECT_EQ(offers.size(), 1u);
    p.plan =
        hi::PlanTexture(*p.package, offers.at(0), QString::fromStdString(cfg.empty() ? Cfg() : cfg),
                        [](const QString&) { return false; });
    return p;
  }
  hi::Outcome Install(const Prepared& p) { return hi::InstallTexture(*p.package, p.plan, store); }
  QStringList Staging() const {
    return fixture::Tree(aircraft).filter(QStringLiteral(".hangarbook-install-"));
  }
};

std::string Section(const std::string& name, int n) {
  return Lines(
      {"[fltsim." + std::to_string(n) + "]", "title=Cessna " + name, "sim=c172", "texture=" + name},
      "\r\n");
}

}  // namespace

// The preview's bytes are checked when the file is replaced, not when the install begins:
// a line another program appends while the files are unpacked, or a second install into the
// same aircraft that ends first, refuses this one, and nothing of it stays.
TEST_F(InstallSafetyTest, TheFileIsCheckedAtTheMomentOfTheWrite) {
  const std::string appended = "[fltsim.1]\r\ntitle=Mine\r\ntexture=\r\n";
  const Prepared green = Prepare("Green");
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    std::string after;
  } cases[] = {
      {"another program appends a line", [&] { WriteFile(Cfg(), ReadFile(Cfg()) + appended); },
       kCfg + appended},
      {"another install ends first", [&] { ASSERT_TRUE(Install(green).ok); },
       Lines({"[fltsim.0]", "title=Cessna Base", "sim=c172", "texture="}, "\r\n") +
           Section("Green", 1) + Lines({"", "[General]", "atc_type=Cessna"}, "\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Cfg(), kCfg);
    const Prepared red = Prepare("Red");
    FaultReset reset;
    bool once = false;
    hb::files::SetWriteFaultForTesting([&](const std::string& path) {
      if (path == Cfg() && !once) {
        once = true;
        c.meanwhile();
      }
      return true;
    });
    const hi::Outcome out = Install(red);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message.toStdString(), QDir::toNativeSeparators(QCfg()).toStdString() +
                                             " changed since the preview. Nothing was installed.");
    EXPECT_EQ(ReadFile(Cfg()), c.after);
    EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Red"));
    EXPECT_TRUE(Staging().isEmpty());
    hb::files::SetWriteFaultForTesting({});
    // Only the other install's step is kept, and it undoes.
    if (std::filesystem::exists(aircraft + "/texture.Green")) {
      ASSERT_TRUE(hi::UndoLast(store).ok);
      EXPECT_EQ(ReadFile(Cfg()), kCfg);
    }
    EXPECT_FALSE(store.Peek());
  }
}

// A sparse tar member that ends in a hole is written to its full length, its holes as zeros.
TEST_F(InstallSafetyTest, SparseMembersAreWrittenToTheirFullLength) {
  const std::string tar = home / "sparse.tar";
  struct Sparse {
    const char* name;
    la_int64_t size;
    std::vector<std::pair<la_int64_t, la_int64_t>> data;  // offset, length
  };
  auto Content = [](const Sparse& m) {
    std::string bytes(std::size_t(m.size), '\0');
    for (const auto& [off, len] : m.data)
      bytes.replace(std::size_t(off), std::size_t(len), std::size_t(len), 'd');
    return bytes;
  };
  const Sparse members[] = {{"texture.Red/big.bmp", 3 << 20, {{0, 4096}}},
                            {"texture.Red/mid.bmp", 1 << 20, {{0, 4096}, {512 << 10, 4096}}}};
  {
    archive* a = archive_write_new();
    archive_write_set_format_pax(a);
    ASSERT_EQ(archive_write_open_filename(a, tar.c_str()), ARCHIVE_OK);
    for (const Sparse& m : members) {
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, m.name);
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, m.size);
      for (const auto& [off, len] : m.data) archive_entry_sparse_add_entry(e, off, len);
      ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
      // The writer takes the file's bytes up to its last block and leaves the holes out.
      const std::string bytes = Content(m);
      const auto last = m.data.back();
      archive_write_data(a, bytes.data(), std::size_t(last.first + last.second));
      archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
  }
  const hi::Package p = hi::Package::Open(tar);
  p.Extract({{"texture.Red", aircraft + "/texture.Red"}});
  for (const Sparse& m : members) {
    SCOPED_TRACE(m.name);
    const std::string got = ReadFile(aircraft + "/" + m.name);
    EXPECT_EQ(got.size(), std::size_t(m.size));
    EXPECT_TRUE(got == Content(m));
  }

  // A folder's file that shrinks between the listing and the copy is refused, not installed short.
  const std::string folder = home / "download";
  WriteFile(folder + "/texture.Blue/c172.bmp", std::string(5000, 'b'));
  const hi::Package q = hi::Package::Open(folder);
  WriteFile(folder + "/texture.Blue/c172.bmp", std::string(100, 'b'));
  EXPECT_THROW(q.Extract({{"texture.Blue", aircraft + "/texture.Blue"}}), hi::Refused);
  EXPECT_FALSE(std::filesystem::exists(aircraft + "/texture.Blue"));
}

// kill -9 while an install unpacks leaves its staging folder and its undo step. The step is
// dead (its process is gone and nothing of it reached the aircraft): Undo passes over it to the
// step before; the next install into that folder sweeps the staging folder.
TEST_F(InstallSafetyTest, AKilledInstallLeavesNothingInTheWay) {
  ASSERT_TRUE(Install(Prepare("Green")).ok);
  const QString green = store.Peek()->id;
  const std::string withGreen = ReadFile(Cfg());
  const Prepared red = Prepare("Red");
  ASSERT_TRUE(KilledIn([&] {
    int files = 0;
    hb::files::SetWriteFaultForTesting([&](const std::string& path) {
      if (path.find("/texture.Red") == std::string::npos && ++files == 2) ::raise(SIGKILL);
      return true;
    });
    Install(red);
  }));
  EXPECT_EQ(store.Ids().size(), 2u);
  EXPECT_FALSE(Staging().isEmpty());
  EXPECT_EQ(ReadFile(Cfg()), withGreen);
  // The dead step is never named; the one named is the one undone.
  ASSERT_TRUE(store.Peek());
  EXPECT_EQ(store.Peek()->id, green);
  EXPECT_EQ(hi::UndoCaption(store), QStringLiteral("Undo Install"));

  // The next install sweeps what the killed one left.
  ASSERT_TRUE(Install(Prepare("Red")).ok);
  EXPECT_TRUE(Staging().isEmpty());
  ASSERT_TRUE(hi::UndoLast(store).ok);             // Red
  const hi::Outcome undone = hi::UndoLast(store);  // Green, past the dead step
  ASSERT_TRUE(undone.ok) << undone.message.toStdString();
  EXPECT_EQ(ReadFile(Cfg()), kCfg);
  EXPECT_FALSE(store.Peek());
  EXPECT_TRUE(hi::UndoCaption(store).isEmpty());
}

// Undo undoes the step it named or nothing: a newest step whose old bytes cannot be read is
// refused by name, never taken for the older step below it.
TEST_F(InstallSafetyTest, UndoUndoesTheStepItNamedOrNothing) {
  const std::string other = home / "SimObjects/Airplanes/Other/aircraft.cfg";
  WriteFile(other, kCfg);
  ASSERT_TRUE(Install(Prepare("Green", other)).ok);
  const std::string otherAfter = ReadFile(other);
  const hi::Outcome red = Install(Prepare("Red"));
  ASSERT_TRUE(red.ok);
  const std::string redAfter = ReadFile(Cfg());
  // Its old bytes lost (a save cut short, a disk fault).
  WriteFile(store.folder().toStdString() + "/" + red.stepId.toStdString() + "/before", "");
  ASSERT_EQ(store.Peek()->id, red.stepId);
  for (const QString& id : {red.stepId, QString()}) {
    const hi::Outcome out = hi::UndoLast(store, id);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.message.indexOf(QStringLiteral("cannot be read")), -1)
        << out.message.toStdString();
    EXPECT_EQ(ReadFile(Cfg()), redAfter);
    EXPECT_EQ(ReadFile(other), otherAfter);
  }
  EXPECT_EQ(store.Ids().size(), 2u);
}

// Offers are matched through an index of folder names, within bounds on the blocks read and the
// pairings offered, and every loop of reading a download asks for Cancel.
TEST_F(InstallSafetyTest, OffersWithinBoundsAndCancel) {
  const std::string folder = home / "download";
  for (int f = 0; f < 20; ++f)
    WriteFile(folder + "/texture.F" + std::to_string(f) + "/thumbnail.jpg", "J");
  auto readme = [&](int blocks, bool oneNamed) {
    std::string text;
    if (oneNamed) text += "[fltsim.x]\ntitle=Named\ntexture=f3\n\n";
    for (int b = 0; b < blocks; ++b)
      text +=
          "[fltsim.x]\ntitle=T" + std::to_string(b) + "\ntexture=X" + std::to_string(b) + "\n\n";
    WriteFile(folder + "/readme.txt", text);
    return hi::Package::Open(folder);
  };
  {
    const hi::Package p = readme(900, true);
    const auto offers = hi::TextureOffers(p);
    ASSERT_EQ(offers.size(), 1u + 19u * 900u);
    EXPECT_EQ(offers.front().Label(), QStringLiteral("texture.F3: Named (readme.txt)"));
    EXPECT_EQ(offers[1].Label(), QStringLiteral("texture.F0: T0 (readme.txt)"));
  }
  struct Case {
    int blocks;
    const char* says;
  } refused[] = {{12000, "holds more than 10,000 [fltsim.x] sections"},
                 {1100, "in more than 20,000 ways: too many to choose from"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.blocks);
    const hi::Package p = readme(c.blocks, false);
    try {
      hi::TextureOffers(p);
      ADD_FAILURE() << "offered";
    } catch (const hi::Refused& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  const std::string pack = home / "pack";
  for (int a = 0; a <= 1000; ++a)
    WriteFile(pack + "/plane" + std::to_string(a) + "/aircraft.cfg", "[General]\r\n");
  try {
    hi::AircraftOffers(hi::Package::Open(pack));
    ADD_FAILURE() << "offered";
  } catch (const hi::Refused& e) {
    EXPECT_NE(std::string(e.what()).find("holds more than 1,000 aircraft folders"),
              std::string::npos)
        << e.what();
  }
  std::atomic<bool> cancel{true};
  const std::string zip = home / "Red.zip";
  fixture::WriteArchive(zip, "zip", Repaint("Red"));
  for (const std::string& source : {folder, zip})
    EXPECT_THROW(hi::Package::Open(source, {}, &cancel), hi::Refused);
  const hi::Package p = hi::Package::Open(zip);
  EXPECT_THROW(hi::TextureOffers(p, &cancel), hi::Refused);
  EXPECT_THROW(hi::AircraftOffers(p, &cancel), hi::Refused);
}
