#pragma once
// A small simulator folder whose tree and list are known by heart: seven aircraft chosen for
// the grouping rules (BOEING and boeing share a group; "All" and "Boeing 737-800" as airtypes
// get groups of their own), the variation order (Zulu, alpha, Bravo; Zulu, empty, Alpha) and
// an aircraft without variations.
#include <QDir>
#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "fleetgen/FleetGen.h"

namespace fixture {

struct Plane {
  std::string folder, type, model, category;
  std::vector<std::string> titles;  // ui_variation of fltsim.0, 1, ...
};

// In catalogue order (the folder search lists A01 ... A07 in this order).
inline const std::vector<Plane>& Planes() {
  static const std::vector<Plane> planes = {
      {"A01", "BOEING", "737-800", "Airplane", {"Zulu", "alpha", "Bravo"}},
      {"A02", "Cessna", "172", "Airplane", {"Red"}},
      {"A03", "boeing", "747", "Airplane", {"KLM"}},
      {"A04", "All", "Weird", "Airplane", {"X1"}},
      {"A05", "Boeing 737-800", "", "Airplane", {"Y"}},
      {"A06", "ATR", "72", "Airplane", {}},
      {"A07", "Zeppelin", "NT", "Airship", {"Zulu", "", "Alpha"}},
  };
  return planes;
}
inline constexpr int kVariations = 10;

// Writes the fleet below folder/SimObjects; every variation gets a thumbnail of its own.
inline QString WriteFleet(const QString& folder) {
  using namespace hb::fleet;
  const std::string root = QDir(folder).filePath(QStringLiteral("SimObjects")).toStdString();
  for (const Plane& p : Planes()) {
    std::vector<Section> sections{{"General", {{"atc_type", p.type}, {"atc_model", p.model},
                                               {"Category", p.category}}}};
    AircraftFolder a;
    for (size_t i = 0; i < p.titles.size(); ++i) {
      const std::string texture = "T" + std::to_string(i);
      sections.push_back({"fltsim." + std::to_string(i),
                          {{"title", p.type + " " + p.titles[i]},
                           {"ui_manufacturer", p.type},
                           {"ui_type", p.model},
                           {"ui_variation", p.titles[i]},
                           {"texture", texture}}});
      a.thumbnails.push_back({"texture." + texture + "/thumbnail.jpg", Thumb::Jpeg, 256, 128});
    }
    a.cfgText = CfgText(sections);
    WriteAircraft(root + "/" + p.folder, a);
  }
  return QString::fromStdString(root);
}

// A settings file that searches the given folders.
inline void WriteSettings(const QString& path, const QStringList& folders,
                          const QString& extra = {}) {
  QByteArray text = "[Directories]\r\nDirCount=" + QByteArray::number(folders.size()) + "\r\n";
  for (int i = 0; i < folders.size(); ++i)
    text += "Dir" + QByteArray::number(i) + "=" + folders[i].toUtf8() + "\r\n";
  text += extra.toUtf8();
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(text);
}

}  // namespace fixture
