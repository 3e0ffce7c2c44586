// fleetgen: writes a synthetic simulator folder (aircraft, liveries, thumbnails, quirks).
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fleetgen/FleetGen.h"

namespace {

void Usage() {
  std::fprintf(
      stderr,
      "usage: fleetgen --out FOLDER [--aircraft N] [--variations M]\n"
      "                [--thumbs P:WxH,P:WxH,P:none] [--plain] [--no-quirks]\n"
      "                [--no-airlines] [--seed S]\n"
      "  --thumbs   share of variations per thumbnail size, e.g. 20:1024x512,60:256x128,20:none\n"
      "  --plain    regular aircraft without mixed-case names and odd values\n");
}

bool ParseMix(const std::string& text, std::vector<hb::fleet::ThumbMix>& mix) {
  mix.clear();
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = text.find(',', from);
    const std::string part =
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    hb::fleet::ThumbMix m;
    int w = 0, h = 0, p = 0;
    char none[8] = {};
    if (std::sscanf(part.c_str(), "%d:%dx%d", &p, &w, &h) == 3 && w > 0 && h > 0) {
      m = {p, w, h};
    } else if (std::sscanf(part.c_str(), "%d:%4s", &p, none) == 2 &&
               std::strcmp(none, "none") == 0) {
      m = {p, 0, 0};
    } else {
      return false;
    }
    mix.push_back(m);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return !mix.empty();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  hb::fleet::Options o;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) {
          Usage();
          std::exit(2);
        }
        return argv[++i];
      };
      if (a == "--out")
        o.folder = value();
      else if (a == "--aircraft")
        o.aircraft = std::stoi(value());
      else if (a == "--variations")
        o.variations = std::stoi(value());
      else if (a == "--seed")
        o.seed = unsigned(std::stoul(value()));
      else if (a == "--plain")
        o.mixedCase = false;
      else if (a == "--no-quirks")
        o.quirks = false;
      else if (a == "--no-airlines")
        o.airlines = false;
      else if (a == "--thumbs") {
        if (!ParseMix(value(), o.thumbnails)) {
          Usage();
          return 2;
        }
      } else {
        Usage();
        return 2;
      }
    }
  } catch (const std::logic_error&) {  // a number that is none
    Usage();
    return 2;
  }
  if (o.folder.empty()) {
    Usage();
    return 2;
  }
  try {
    const hb::fleet::Result r = hb::fleet::Generate(o);
    std::printf("folder=%s aircraft_files=%zu variations=%d thumbnails=%zu airlines=%s\n",
                r.simFolder.c_str(), r.cfgFiles.size(), r.variations, r.thumbnailFiles.size(),
                r.airlinesFile.empty() ? "-" : r.airlinesFile.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fleetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
