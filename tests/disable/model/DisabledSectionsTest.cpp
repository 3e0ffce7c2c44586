// Disable and Enable on bytes: what the simulator reads before and after, and every byte of the
// section kept, over files shaped as real ones are.
#include <gtest/gtest.h>

#include <map>

#include "aircraftcfg/CfgSections.h"
#include "disable/DisabledSections.h"

namespace hd = hb::disable;

namespace {

// The titles the simulator reads: [fltsim.0], [fltsim.1], ... up to the first number missing
// or without keys, the first section of a name winning.
std::vector<std::string> SimReads(const std::string& bytes) {
  std::map<long long, const hb::aircraftcfg::CfgSection*> first;
  const auto sections = hb::aircraftcfg::ScanSections(bytes);
  for (const auto& s : sections) {
    bool canonical = false;
    const long long n = hb::aircraftcfg::FltsimNumber(s.Name(bytes), &canonical);
    if (n >= 0 && canonical && !first.count(n)) first[n] = &s;
  }
  std::vector<std::string> out;
  for (long long n = 0; first.count(n) && first[n]->keyCount > 0; ++n)
    out.push_back(first[n]->title.value_or(""));
  return out;
}

std::string Digitless(std::string block) {
  const std::size_t close = block.find(']');
  std::size_t dot = block.find('.');
  if (dot < close) block.erase(dot + 1, close - dot - 1);
  return block;
}

struct Case {
  const char* label;
  std::string cfg;
  int number;         // the section disabled
  std::string block;  // its bytes, as the file of disabled sections keeps them
  // Enable gives back the very file (the last section, the separators of the sections before).
  bool identical = false;
};

const std::string kCrlfFleet =
    "// Cessna 172 by someone\r\n"
    "[fltsim.0]\r\ntitle=C172 Red\r\nsim=c172\r\ntexture=Red\r\n"
    "[Fltsim.1]  ; blue\r\ntitle=C172 Blue & White\r\ntexture=BLUE\r\natc_id= \r\n"
    "[fltsim.2]\r\ntitle=C172 Old\r\ntexture=BER.BER.Old Colors\r\n"
    "[General]\r\natc_type=CESSNA\r\n";

const Case kCases[] = {
    {"CR LF, banner, no blank lines, a middle one", kCrlfFleet, 1,
     "[Fltsim.1]  ; blue\r\ntitle=C172 Blue & White\r\ntexture=BLUE\r\natc_id= \r\n"},
    {"CR LF, the first one", kCrlfFleet, 0, "[fltsim.0]\r\ntitle=C172 Red\r\nsim=c172\r\ntexture=Red\r\n"},
    {"LF, the last ends the file without a line end",
     "[fltsim.0]\ntitle=A\ntexture=\n\n[fltsim.1]\ntitle=B\ntexture=B", 1,
     "[fltsim.1]\ntitle=B\ntexture=B\n"},
    {"mixed line ends, a comment of its own",
     "[fltsim.0]\ntitle=A\ntexture=A\n[fltsim.1]\r\ntitle=B\r\n//fly_by_wire = 1\r\n"
     "[fltsim.2]\r\ntitle=C\r\n",
     1, "[fltsim.1]\r\ntitle=B\r\n//fly_by_wire = 1\r\n"},
    {"CR LF, the last one", kCrlfFleet, 2, "[fltsim.2]\r\ntitle=C172 Old\r\ntexture=BER.BER.Old Colors\r\n", true},
    {"AI package: fltsim.0 on top, the rest after [General], blank-separated",
     "[fltsim.0]\r\ntitle=AI 0\r\ntexture=0\r\n\r\n[General]\r\natc_type=BOEING\r\n\r\n"
     "[fltsim.1]\r\ntitle=AI 1\r\ntexture=1\r\n\r\n[fltsim.2]\r\ntitle=AI 2\r\ntexture=2\r\n\r\n"
     "[fltsim.3]\r\ntitle=AI 3\r\ntexture=3\r\n",
     3, "[fltsim.3]\r\ntitle=AI 3\r\ntexture=3\r\n", true},
    {"newer format: upper case, quoted, comments after values",
     "[FLTSIM.0]\r\ntitle=\"Jet \"N\" one\" ; a\r\ntexture=\"One\"\r\n"
     "[FLTSIM.1]\r\ntitle=\"Jet two\" ; b\r\ntexture=\"Two\"\r\n",
     0, "[FLTSIM.0]\r\ntitle=\"Jet \"N\" one\" ; a\r\ntexture=\"One\"\r\n"},
    {"Windows-1252 bytes, a comment group after a blank line heads what follows",
     "[fltsim.0]\r\ntitle=Caf\xE9 \x96 A\r\ntexture=A\r\n\r\n; ---- engines\r\n[GeneralEngineData]\r\n"
     "engine_type=0\r\n",
     0, "[fltsim.0]\r\ntitle=Caf\xE9 \x96 A\r\ntexture=A\r\n"},
};

}  // namespace

TEST(DisabledSections, DisableKeepsTheSectionByteForByteAndEnableBringsItBackRead) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> read = SimReads(c.cfg);
    const hd::Disabling d = hd::DisableSection(c.cfg, "", c.number);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.disabledAfter, c.block);
    // The simulator reads every other section, without a gap.
    std::vector<std::string> left = read;
    left.erase(left.begin() + c.number);
    EXPECT_EQ(SimReads(d.cfgAfter), left);
    EXPECT_EQ(hb::aircraftcfg::ScanSections(d.cfgAfter).size() + 1,
              hb::aircraftcfg::ScanSections(c.cfg).size());

    const hd::Enabling e = hd::EnableSection(d.cfgAfter, d.disabledAfter, 0);
    ASSERT_TRUE(e.found);
    EXPECT_EQ(e.disabledAfter, "");
    EXPECT_EQ(e.number, int(left.size()));
    left.push_back(read[std::size_t(c.number)]);
    EXPECT_EQ(SimReads(e.cfgAfter), left);
    // Its bytes stand in the file again, the header's digits alone renumbered.
    std::string back = c.block;
    if (c.cfg.find(back) == std::string::npos) back.resize(back.size() - 1);  // ended the file
    const std::size_t at = e.cfgAfter.find(Digitless(back).substr(0, 8));
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(e.cfgAfter.find(back.substr(back.find(']'))), std::string::npos);
    if (c.identical) EXPECT_EQ(e.cfgAfter, c.cfg);
  }
}

TEST(DisabledSections, ManyDisabledKeepTheirOrderAndTheirOwnBytes) {
  std::string cfg = kCrlfFleet, disabled;
  for (int i = 0; i < 2; ++i) {  // [fltsim.0] twice: Red, then Blue (renumbered to 0)
    const hd::Disabling d = hd::DisableSection(cfg, disabled, 0);
    ASSERT_TRUE(d.found);
    cfg = d.cfgAfter;
    disabled = d.disabledAfter;
  }
  EXPECT_EQ(SimReads(cfg), (std::vector<std::string>{"C172 Old"}));
  const auto blocks = hd::DisabledBlocks(disabled);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].title, "C172 Red");
  EXPECT_EQ(blocks[1].header, "[Fltsim.0]  ; blue");
  EXPECT_EQ(blocks[1].texture, "BLUE");
  // Enable the second: the first stays disabled, byte for byte.
  const hd::Enabling e = hd::EnableSection(cfg, disabled, 1);
  EXPECT_EQ(e.disabledAfter, "[fltsim.0]\r\ntitle=C172 Red\r\nsim=c172\r\ntexture=Red\r\n");
  EXPECT_NE(e.cfgAfter.find("[Fltsim.1]  ; blue\r\ntitle=C172 Blue & White\r\n"), std::string::npos);
  EXPECT_EQ(SimReads(e.cfgAfter), (std::vector<std::string>{"C172 Old", "C172 Blue & White"}));
  EXPECT_FALSE(hd::EnableSection(cfg, disabled, 2).found);
  EXPECT_FALSE(hd::DisableSection(cfg, disabled, 5).found);
}

TEST(DisabledSections, EnableAfterAGapRenumbersFirstAndAByteOrderMarkTravels) {
  // [fltsim.1] has no keys: the simulator reads [fltsim.0] alone.
  const std::string cfg =
      "\xEF\xBB\xBF[fltsim.0]\ntitle=A\n[fltsim.1]\n// empty\n[fltsim.2]\ntitle=C\n";
  const hd::Disabling d = hd::DisableSection(cfg, "", 0);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.disabledAfter, "\xEF\xBB\xBF[fltsim.0]\ntitle=A\n");
  const hd::Enabling e = hd::EnableSection("[fltsim.0]\ntitle=B\n[fltsim.1]\n[fltsim.3]\ntitle=C\n",
                                           d.disabledAfter, 0);
  ASSERT_TRUE(e.found);
  EXPECT_FALSE(e.renumbered.empty());
  EXPECT_EQ(SimReads(e.cfgAfter), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(e.disabledAfter, "");  // only the mark was left
}
