// The filter's fold and match, and the index the build fills.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "catalogue/Catalogue.h"
#include "fleetgen/FleetGen.h"
#include "search/SearchIndex.h"

namespace hs = hb::search;

namespace {

std::vector<int> Matches(const hs::SearchIndex& index, const QString& query) {
  std::vector<int> out;
  for (std::uint32_t e : index.Match(query)) out.push_back(index.At(e).variationIndex);
  return out;
}

}  // namespace

TEST(SearchFold, CaseAndAccentsFoldAway) {
  const struct {
    QString text;
    std::string folded;
  } cases[] = {
      {u"Mexicana"_qs, "mexicana"},
      {u"Zürich"_qs, "zurich"},
      {u"ZÜRICH Flughafen"_qs, "zurich flughafen"},
      {u"Ålesund Ørland"_qs, "alesund orland"},
      {u"Straße"_qs, "strasse"},
      {u"São Paulo"_qs, "sao paulo"},
      {u"Zu\u0308rich"_qs, "zurich"},  // already decomposed
      {u"tab\there"_qs, "tab here"},
  };
  for (const auto& c : cases) EXPECT_EQ(hs::Fold(c.text), c.folded) << c.text.toStdString();
}

TEST(SearchIndex, EveryWordMustMatchSomeField) {
  hs::SearchIndex index;
  auto add = [&](int v, hs::SearchFields f) { index.Add(0, v, hs::SearchText(f)); };
  add(0, {u"Boeing 737 Mexicana"_qs, {}, u"Mexicana"_qs, u"XA-MXA"_qs, u"AMX,MXA"_qs,
          u"Boeing"_qs, u"737-800"_qs, u"B738"_qs, u"texture.MXA"_qs});
  add(1, {u"Airbus A320 Swiss"_qs, u"Swiss Zürich"_qs, u"Swiss"_qs, u"HB-IJA"_qs, {},
          u"Airbus"_qs, u"A320"_qs, u"A320"_qs, u"texture.Swiss"_qs});
  add(2, {u"Airbus A320 Lufthansa"_qs, {}, u"Lufthansa"_qs, u"D-AIPA"_qs, u"DLH"_qs,
          u"Airbus"_qs, u"A320"_qs, u"A320"_qs, u"texture"_qs});
  EXPECT_EQ(Matches(index, u"mexicana"_qs), std::vector<int>({0}));
  EXPECT_EQ(Matches(index, u"zurich"_qs), std::vector<int>({1}));
  EXPECT_EQ(Matches(index, u"  AIRBUS   a320 "_qs), std::vector<int>({1, 2}));
  EXPECT_EQ(Matches(index, u"airbus swiss"_qs), std::vector<int>({1}));
  EXPECT_EQ(Matches(index, u"airbus mexicana"_qs), std::vector<int>());
  EXPECT_EQ(Matches(index, u"hb-ija"_qs), std::vector<int>({1}));      // atc_id
  EXPECT_EQ(Matches(index, u"dlh"_qs), std::vector<int>({2}));         // parking codes
  EXPECT_EQ(Matches(index, u"texture.swiss"_qs), std::vector<int>({1}));
  EXPECT_EQ(Matches(index, u"b738"_qs), std::vector<int>({0}));        // aircraft type
  EXPECT_EQ(Matches(index, u""_qs), std::vector<int>({0, 1, 2}));
  // A word never spans two fields or two variations.
  EXPECT_EQ(Matches(index, u"swissairbus"_qs), std::vector<int>());
  EXPECT_EQ(Matches(index, u"mxaairbus"_qs), std::vector<int>());
}

TEST(SearchIndex, BuildFillsOneLinePerVariation) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString() + "/";
  hb::fleet::WriteAircraft(
      root + "a",
      {"aircraft.cfg",
       "[General]\r\natc_type=Boeing\r\natc_model=B738\r\n"
       "[fltsim.0]\r\ntitle=Boeing 737 Mexicana\r\ntexture=MX\r\natc_airline=Mexicana\r\n"
       "atc_id=XA-MXA\r\n[fltsim.1]\r\ntitle=Boeing 737 Swiss\r\nui_variation=Z\xfcrich\r\n"
       "atc_parking_codes=SWR\r\n",
       {},
       {}});
  QFile ini(dir.filePath("s.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Directories]\r\nDirCount=1\r\nDir0=" + dir.path().toUtf8() + "\r\n");
  ini.close();
  hb::Catalogue catalogue;
  hb::BuildObserver observer;
  hb::BuildDatabase(catalogue, hb::ini::IniFile(ini.fileName().toStdString()), observer);
  const hs::SearchIndex& index = catalogue.Index;
  ASSERT_EQ(index.Size(), 2u);
  EXPECT_EQ(Matches(index, u"mexicana xa-mxa texture.mx"_qs), std::vector<int>({0}));
  EXPECT_EQ(Matches(index, u"ZURICH swr boeing"_qs), std::vector<int>({1}));
  catalogue.Clear();
  EXPECT_EQ(catalogue.Index.Size(), 0u);
}
