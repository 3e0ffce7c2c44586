// Thumbnails, the first-letter sort and the folder search.
#include "catalogue/Catalogue.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <filesystem>
#include <random>

#include "fleetgen/FleetGen.h"

namespace fs = std::filesystem;
using hb::fleet::Thumb;

namespace {

// The trailing slash lets the tests append relative names directly, and it matches the form in
// which a record's Folder is expected to come back.
std::string Path(const QTemporaryDir& dir) { return dir.path().toStdString() + "/"; }

// Decodes a generated JPEG and encodes its pixels again with progressive scans. The writer fills
// bytes through the buffer, so bytes is complete only once write has returned.
QByteArray Progressive(int w, int h) {
  const QByteArray plain = hb::fleet::MakeJpeg(w, h, 3);
  QImage image = QImage::fromData(plain);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

TEST(Thumbnail, CompleteJpegOnlyIsAThumbnail) {
  const QByteArray jpeg = hb::fleet::MakeJpeg(1024, 512, 1);
  const QByteArray progressive = Progressive(512, 256);
  QByteArray gray;
  {
    QBuffer buffer(&gray);
    buffer.open(QIODevice::WriteOnly);
    // Saving from an 8-bit gray image gives a JPEG with a single colour component, a layout the
    // colour samples don't cover.
    QImage::fromData(jpeg).convertToFormat(QImage::Format_Grayscale8).save(&buffer, "jpeg");
  }
  // Three zero bytes after the first segment (APP0), as some old encoders leave.
  const int app0End = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
  // The first two bytes are the start marker and the next two the APP0 marker; bytes 4 and 5 hold
  // the segment length, high byte first, and that length counts its own two bytes. A length of 16
  // therefore ends the segment at 4 + 16 = 20. The uchar casts keep a byte above 127 from turning
  // negative.
  const QByteArray strayBytes = jpeg.left(app0End) + QByteArray(3, '\0') + jpeg.mid(app0End);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool complete;
  };
  // The false cases include data that a lenient decoder might still show in part. A progressive
  // file cut at three quarters can hold a whole but coarse picture, and cutting the last two bytes
  // removes nothing but the end marker; both must still be refused.
  const Case cases[] = {
      {"baseline", jpeg, true},
      {"progressive", progressive, true},
      {"grayscale", gray, true},
      {"trailing bytes after the end marker", jpeg + QByteArray(100, '\0'), true},
      {"stray bytes between segments", strayBytes, true},
      {"cut in the header", jpeg.left(40), false},
      {"cut in the scan", jpeg.left(jpeg.size() / 2), false},
      {"progressive cut between scans", progressive.left(progressive.size() * 3 / 4), false},
      {"end marker missing", jpeg.left(jpeg.size() - 2), false},
      {"empty", QByteArray(), false},
      {"text", QByteArray("not a picture at all, just text"), false},
      {"start marker only", QByteArray("\xff\xd8\xff\xd9", 4), false},
  };
  for (const Case& c : cases) {
    // The check and the decoder must agree on each case. Size and format are looked at only for a
    // decoded image, since a null one has neither.
    EXPECT_EQ(hb::IsCompleteJpeg(c.bytes), c.complete) << c.name;
    const QImage image = hb::DecodeThumbnail(c.bytes);
    EXPECT_EQ(!image.isNull(), c.complete) << c.name;
    if (!image.isNull()) {
      EXPECT_EQ(image.size(), QSize(180, 90)) << c.name;
      EXPECT_EQ(image.format(), QImage::Format_RGB32) << c.name;
    }
  }
}

TEST(Thumbnail, LoadThumbnailStretchesOrFallsBackToTheSharedPlaceholder) {
  QTemporaryDir dir;
  const std::string root = Path(dir);
  // Small is 3:1 and below the target size, so reaching 180 by 90 means doubling its width and
  // tripling its height. Png already has the target size, so its refusal can't be blamed on its
  // dimensions.
  hb::fleet::WriteAircraft(root, {"aircraft.cfg",
                                  "[General]\r\n",
                                  {{"texture.Wide/thumbnail.jpg", Thumb::Jpeg, 1024, 512},
                                   {"texture.Small/thumbnail.jpg", Thumb::Jpeg, 90, 30},
                                   {"Texture.MIXED/Thumbnail.JPG", Thumb::Jpeg, 256, 128},
                                   {"texture/thumbnail.jpg", Thumb::Jpeg, 256, 128},
                                   {"texture.Trunc/thumbnail.jpg", Thumb::Truncated, 256, 128},
                                   {"texture.Junk/thumbnail.jpg", Thumb::Garbage, 0, 0},
                                   {"texture.Png/thumbnail.jpg", Thumb::Png, 180, 90},
                                   {"texture.Empty/thumbnail.jpg", Thumb::Empty, 0, 0}},
                                  {"texture.NoPicture"}});
  const QString cfg = QString::fromStdString(root + "aircraft.cfg");
  struct Case {
    const char* texture;
    bool has;
    const char* file;  // ThumbnailFile relative to the folder
  };
  // A value selects the folder "texture." plus the value, whatever the letter case, while an empty
  // or blank one selects plain "texture". The expected path takes its spelling from the disk where
  // the folder or file exists: "nopicture" gives "texture.NoPicture", and "mixed" also gives
  // "Thumbnail.JPG". Where the picture is absent or unusable the path is still filled in and only
  // HasThumbnail is false.
  const Case cases[] = {
      {"Wide", true, "texture.Wide/thumbnail.jpg"},
      {"Small", true, "texture.Small/thumbnail.jpg"},
      {"mixed", true, "Texture.MIXED/Thumbnail.JPG"},
      {"", true, "texture/thumbnail.jpg"},
      {"   ", true, "texture/thumbnail.jpg"},
      {"Trunc", false, "texture.Trunc/thumbnail.jpg"},
      {"Junk", false, "texture.Junk/thumbnail.jpg"},
      {"Png", false, "texture.Png/thumbnail.jpg"},
      {"Empty", false, "texture.Empty/thumbnail.jpg"},
      {"nopicture", false, "texture.NoPicture/thumbnail.jpg"},
      {"Missing", false, "texture.Missing/thumbnail.jpg"},
  };
  for (const Case& c : cases) {
    const auto record = hb::CreateAirData(cfg, QString::fromUtf8(c.texture));
    EXPECT_EQ(record->Folder, QString::fromStdString(root)) << c.texture;
    EXPECT_EQ(record->ThumbnailFile, QString::fromStdString(root + c.file)) << c.texture;
    EXPECT_EQ(record->HasThumbnail, c.has) << c.texture;
    // Copying a QImage shares its pixels until one side is written to. The comparison below relies
    // on constBits, because bits would detach the copy and make the addresses differ even for the
    // placeholder.
    const QImage picture = hb::ThumbnailOf(*record);
    EXPECT_EQ(picture.size(), QSize(180, 90)) << c.texture;
    // Without a picture the record shares the one placeholder: no copy of its pixels.
    EXPECT_EQ(picture.constBits() == hb::PlaceholderThumbnail().constBits(), !c.has)
        << c.texture;
  }
}

// A texture value names a folder of the aircraft's own: one that would climb out to a picture
// beside it gives the placeholder, and nothing outside is read.
TEST(Thumbnail, ValueThatLeavesTheAircraftFolderNamesNoPicture) {
  QTemporaryDir dir;
  const std::string root = Path(dir);
  // The folder named "texture." has to exist for the climb to work: from A/texture./ the value
  // "/../../outside" goes up to A, then to the root, then into outside.
  hb::fleet::WriteAircraft(root + "A/", {"aircraft.cfg", "[General]\r\n", {}, {"texture."}});
  // Puts a real picture where that climb would end. Without it the placeholder would appear merely
  // because no file was there, and the test would prove nothing.
  hb::fleet::WriteAircraft(
      root,
      {"aircraft.cfg", "[General]\r\n", {{"outside/thumbnail.jpg", Thumb::Jpeg, 256, 128}}, {}});
  const QString cfg = QString::fromStdString(root + "A/aircraft.cfg");
  for (const char* value : {"/../../outside", "..\\..\\outside"}) {
    const auto record = hb::CreateAirData(cfg, QString::fromUtf8(value));
    EXPECT_EQ(record->Folder, QString::fromStdString(root + "A/")) << value;
    EXPECT_TRUE(record->ThumbnailFile.isEmpty()) << value;
    EXPECT_FALSE(record->HasThumbnail) << value;
    EXPECT_FALSE(record->Stamp.Exists()) << value;
  }
}

TEST(Thumbnail, PlaceholderIsABlueGroundWithALightAircraft) {
  const QImage& p = hb::PlaceholderThumbnail();
  ASSERT_EQ(p.size(), QSize(180, 90));
  const QColor corner = p.pixelColor(2, 2);
  // Colours are checked with margins instead of exact values, so small changes in the drawing
  // don't break the test. For the fuselage red and green are tested, as a high blue would not tell
  // it from the ground.
  EXPECT_GT(corner.blue(), corner.red() + 60);
  const QColor fuselage = p.pixelColor(120, 45);
  EXPECT_GT(fuselage.red(), 200);
  EXPECT_GT(fuselage.green(), 200);

  // For a look: the placeholder beside a decoded thumbnail, enlarged.
  const QString shots = qEnvironmentVariable("HB_SCREENSHOT_DIR");
  // Runs only when the environment variable is set, so a normal run writes no picture.
  if (!shots.isEmpty() && QDir().mkpath(shots)) {
    // The width is two thumbnails and a 10 pixel gap, 370 in all, which is why the second picture
    // starts at 190.
    QImage sheet(2 * 180 + 10, 90, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, p);
    painter.drawImage(190, 0, hb::DecodeThumbnail(hb::fleet::MakeJpeg(1024, 512, 5)));
    // Painting has to be finished before the sheet is read for scaling.
    painter.end();
    sheet.scaled(sheet.size() * 3).save(shots + "/thumbnails.png");
  }
}

// The sort as the original describes it, to compare against.
void BubbleSort(std::vector<hb::SortEntry>& e, int last) {
  // last is an inclusive index, so below 1 there is no pair to compare. It can be negative: -1 for
  // an empty list, and as low as -3 in the random test.
  if (last < 1) return;
  auto code = [](const QString& k) {
    char16_t c = k.at(0).unicode();
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return c;  // the keys used below are all inside Latin-1, where code = byte
  };
  for (int n = last; n >= 1; --n) {
    for (int j = 0; j < n; ++j) {
      // An empty key is never swapped, so it acts as a wall: the entries before and after it are
      // sorted separately. This also protects code, which reads the first character
      // unconditionally.
      if (e[j].Key.isEmpty() || e[j + 1].Key.isEmpty()) continue;
      // The strict comparison leaves equal letters in their input order, which makes the sort
      // stable.
      if (code(e[j + 1].Key) < code(e[j].Key)) std::swap(e[j], e[j + 1]);
    }
  }
}

std::vector<hb::SortEntry> Entries(std::initializer_list<const char*> keys) {
  std::vector<hb::SortEntry> e;
  // The index is the size before the push, so each entry remembers its starting position.
  for (const char* k : keys) e.push_back({QString::fromUtf8(k), int(e.size())});
  return e;
}

QStringList Keys(const std::vector<hb::SortEntry>& e) {
  QStringList out;
  for (const auto& s : e) out << s.Key;
  return out;
}

TEST(SortByFirstLetter, OrdersByFirstLetterOnly) {
  struct Case {
    std::vector<hb::SortEntry> in;
    QStringList expected;
  };
  // "airbus" stays ahead of "ATR" because both count as "a" and keep their input order. "Cessna"
  // stays ahead of "Airbus" because the empty key separates them. The literals are split after the
  // hex escapes, since the "c" of "cole" would otherwise be read as another hex digit.
  std::vector<Case> cases = {
      {Entries({"Boeing", "airbus", "Cessna", "ATR"}), {"airbus", "ATR", "Boeing", "Cessna"}},
      {Entries({"Cessna", "", "Airbus"}), {"Cessna", "", "Airbus"}},
      {Entries({"beech", "Boeing", "2nd",
                "\xc3\xa9"
                "cole",
                "zeta", "Antonov"}),
       {"2nd", "Antonov", "beech", "Boeing", "zeta",
        "\xc3\xa9"
        "cole"}},
      // Letters Windows-1252 cannot hold (from a UTF-8 file) come after z, not as '?'.
      {Entries({"\xd0\x98\xd0\xbb", "Tupolev", "?x", "2nd"}),
       {"2nd", "?x", "Tupolev", "\xd0\x98\xd0\xbb"}},
      {Entries({"Zlin"}), {"Zlin"}},
      {Entries({}), {}},
  };
  for (Case& c : cases) {
    hb::SortByFirstLetter(c.in, int(c.in.size()) - 1);
    EXPECT_EQ(Keys(c.in), c.expected);
  }
  // Only entries up to last take part.
  auto part = Entries({"d", "c", "b", "a"});
  // With last at 1 only "d" and "c" trade places; "b" and "a" stay although they would sort first.
  hb::SortByFirstLetter(part, 1);
  EXPECT_EQ(Keys(part), QStringList({"c", "d", "b", "a"}));
}

TEST(SortByFirstLetter, SameResultAsTheBubbleSort) {
  const QStringList alphabet = {"",
                                "A",
                                "a",
                                "b",
                                "B",
                                "c",
                                "1",
                                "9",
                                "~",
                                QStringLiteral("\u00e9"),
                                QStringLiteral("\u00c4"),
                                "Z"};
  // The fixed seed gives the same lists on each run, so a failing round can be repeated.
  std::mt19937 rng(42);
  for (int round = 0; round < 400; ++round) {
    std::vector<hb::SortEntry> a;
    const int n = int(rng() % 40);
    for (int i = 0; i < n; ++i) {
      // The added digit tells apart keys with the same first letter, which must tie in the sort.
      // For the empty alphabet entry the digit itself becomes the first character.
      a.push_back({alphabet[int(rng() % alphabet.size())] + QString::number(rng() % 5), i});
    }
    auto expected = a;
    // Every third round leaves up to two entries out at the end: with n = 10, last is 9, 8 or 7.
    const int last = n - 1 - (round % 3 == 0 ? int(rng() % 3) : 0);
    BubbleSort(expected, last);
    hb::SortByFirstLetter(a, last);
    // Compares all n entries, so those past last are checked to be untouched. Equal keys can
    // repeat, and only Index shows whether their order was kept.
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(a[i].Index, expected[i].Index) << "round " << round << " at " << i;
      ASSERT_EQ(a[i].Key, expected[i].Key);
    }
  }
}

class CountingObserver : public hb::BuildObserver {
 public:
  // The method is const, so the counter it raises has to be mutable. Returning false lets the
  // search run to its end.
  bool Cancelled() const override {
    ++asked;
    return false;
  }
  mutable int asked = 0;
};

TEST(FindAircraftFiles, SubfoldersFirstDeepestFirstInNtfsOrderWithoutLooping) {
  QTemporaryDir dir;
  QTemporaryDir other;
  const std::string root = Path(dir);
  auto cfg = [](const std::string& folder, const std::string& name) {
    hb::fleet::WriteAircraft(folder, {name, "[General]\r\n", {}, {}});
  };
  cfg(root, "aircraft.cfg");
  cfg(root + "b", "Aircraft.CFG");
  cfg(root + "A/sub", "aircraft.cfg");
  cfg(root + "A", "AIRCRAFT.cfg");
  cfg(root + "c", "aircraft.cfg.bak");
  cfg(root + "c", "a\xc3\xadrcraft.cfg");  // i with an accent: no match
  cfg(root + "e", " aircraft.cfg\t");      // a name's blanks are trimmed
  cfg(root + ".hidden", "aircraft.cfg");
  cfg(Path(other), "aircraft.cfg");
  fs::create_directories(root + "d/aircraft.cfg");  // a folder of that name is no file
  // Three links test different things: loop leads back to the root and must not be followed
  // forever, b/again leads to A, whose files must be listed once and under A, and ext leads
  // outside the tree and is followed, its file being listed under the link's own path.
  fs::create_directory_symlink(root, root + "loop");
  fs::create_directory_symlink(root + "A", root + "b/again");
  fs::create_directory_symlink(Path(other), root + "ext");

  QStringList found;
  CountingObserver observer;
  hb::FindAircraftFiles(dir.path(), found, &observer);
  const QString r = QString::fromStdString(root);
  // Within a folder, subfolders come before its own file, so A/sub precedes A and the root's file
  // is last. The paths keep the spelling found on disk, including the blanks around the name in e.
  EXPECT_EQ(found,
            QStringList({r + ".hidden/aircraft.cfg", r + "A/sub/aircraft.cfg", r + "A/AIRCRAFT.cfg",
                         r + "b/Aircraft.CFG", r + "e/ aircraft.cfg\t", r + "ext/aircraft.cfg",
                         r + "aircraft.cfg"}));
  // A lower bound leaves the search free to ask more often.
  EXPECT_GE(observer.asked, 6);  // at every folder searched

  // One list collects all three calls, so the single check at the end covers a missing folder, a
  // null path and a blank one. None of them may fall back to searching the current folder.
  QStringList none;
  hb::FindAircraftFiles(dir.filePath("missing"), none);
  hb::FindAircraftFiles(QString(), none);
  hb::FindAircraftFiles(QStringLiteral("  "), none);
  EXPECT_TRUE(none.isEmpty());
}

}  // namespace
