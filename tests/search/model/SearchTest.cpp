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
      {u"GROẞENHAIN"_qs, "grossenhain"},
      {u"EGILSSTAÐIR"_qs, "egilsstadir"},
      {u"İZMİR Iğdır"_qs, "izmir igdir"},
      {u"Ærø ﬁnal"_qs, "aero final"},                  // no decomposition; a ligature
      {u"Air\u00a0Baltic Luft\u00adhansa"_qs, "air baltic lufthansa"},  // no-break, soft hyphen
  };
  for (const auto& c : cases) EXPECT_EQ(hs::Fold(c.text), c.folded) << c.text.toStdString();
}

// Real airline, airport and city names, and what a user types to find them.
TEST(SearchFold, RealNamesAreFoundAsTyped) {
  const QString names[] = {
      u"GROẞENHAIN"_qs,                          // 0
      u"Egilsstaðir"_qs,                         // 1
      u"Þórshöfn"_qs,                            // 2
      u"Reykjavík"_qs,                           // 3
      u"İstanbul Atatürk Havalimanı"_qs,         // 4
      u"Diyarbakır"_qs,                          // 5
      u"Türk Hava Yolları"_qs,                   // 6
      u"Tromsø Langnes"_qs,                      // 7
      u"Ålesund Vigra"_qs,                       // 8
      u"København Kastrup"_qs,                   // 9
      u"Kraków Balice"_qs,                       // 10
      u"Łódź Władysław Reymont"_qs,              // 11
      u"Gdańsk Lech Wałęsa"_qs,                  // 12
      u"Nội Bài"_qs,                             // 13
      u"Đà Nẵng"_qs,                             // 14
      u"São Paulo Guarulhos"_qs,                 // 15
      u"Αθήνα Ελευθέριος Βενιζέλος"_qs,          // 16
      u"Аэрофлот"_qs,                            // 17
      u"एयर इंडिया"_qs,                          // 18 Air India
      u"इंडिगो"_qs,                              // 19 IndiGo
      u"কলকাতা"_qs,                              // 20 Kolkata
      u"Iğdır"_qs,                               // 21
      u"Ærø"_qs,                                 // 22
  };
  hs::SearchIndex index;
  for (int i = 0; i < int(std::size(names)); ++i) {
    hs::SearchFields f;
    f.title = names[i];
    index.Add(0, i, hs::SearchText(f));
  }
  const struct {
    QString query;
    std::vector<int> found;
  } cases[] = {
      {u"grossenhain"_qs, {0}}, {u"großenhain"_qs, {0}}, {u"Großenhain"_qs, {0}},
      {u"GROSSENHAIN"_qs, {0}}, {u"ß"_qs, {0, 1}},          // "ss" in Egilsstaðir too
      {u"egilsstadir"_qs, {1}}, {u"EGILSSTAÐIR"_qs, {1}},  {u"thorshofn"_qs, {2}},
      {u"reykjavik"_qs, {3}},   {u"istanbul ataturk"_qs, {4}}, {u"İSTANBUL"_qs, {4}},
      {u"havalimani"_qs, {4}},  {u"diyarbakir"_qs, {5}},   {u"DİYARBAKIR"_qs, {5}},
      {u"türk"_qs, {4, 6}},     {u"turk hava yollari"_qs, {6}}, {u"tromso"_qs, {7}},
      {u"TROMSØ"_qs, {7}},      {u"alesund"_qs, {8}},      {u"kobenhavn"_qs, {9}},
      {u"krakow"_qs, {10}},     {u"lodz wladyslaw"_qs, {11}}, {u"walesa gdansk"_qs, {12}},
      {u"noi bai"_qs, {13}},    {u"da nang"_qs, {14}},     {u"sao paulo"_qs, {15}},
      {u"αθηνα"_qs, {16}},      {u"ΕΛΕΥΘΕΡΙΟΣ"_qs, {16}},  {u"аэрофлот"_qs, {17}},
      {u"इंडिया"_qs, {18}},      {u"इंडि"_qs, {18, 19}},     {u"इंडो"_qs, {}},
      {u"কলকাতা"_qs, {20}},      {u"কলকত"_qs, {}},           // vowel signs tell words apart
      {u"igdir"_qs, {21}},      {u"aero"_qs, {22}},        {u"reykjavik tromso"_qs, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Matches(index, c.query), c.found) << c.query.toStdString();
}

TEST(SearchQuery, APastedQueryCostsNoMoreThanATypedOne) {
  using Words = std::vector<std::string>;
  // Repeats and words inside other words are left out: they cannot change the hits.
  EXPECT_EQ(hs::QueryWords(u"lu Lufthansa b7 LUFTHANSA b738 hansa"_qs),
            Words({"lufthansa", "b738"}));
  EXPECT_EQ(hs::QueryWords(u"swiss swiss"_qs), Words({"swiss"}));
  // Past the bound, the first words typed count.
  QString many;
  Words first;
  for (int i = 0; i < 40; ++i) {
    many += QStringLiteral("w%1x ").arg(i);
    if (first.size() < hs::kMaxQueryWords) first.push_back("w" + std::to_string(i) + "x");
  }
  EXPECT_EQ(hs::QueryWords(many), first);
  // Only the first characters are read, and never half of one.
  const QString longWord(40000, u'x');
  EXPECT_EQ(hs::QueryWords(QString(longWord + u" y"_qs)), Words({std::string(hs::kMaxQueryChars, 'x')}));
  const QString cut = QString(hs::kMaxQueryChars - 1, u'x') + u"\U0001F600 y"_qs;
  EXPECT_EQ(hs::QueryWords(cut), Words({std::string(hs::kMaxQueryChars - 1, 'x')}));
  // 32 KB of pieces of a word every line holds.
  QString pieces;
  while (pieces.size() < 32 * 1024) pieces += u"te ex xt tu ur re tex ext xtu tur ure "_qs;
  EXPECT_EQ(hs::QueryWords(pieces), Words({"tex", "ext", "xtu", "tur", "ure"}));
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
