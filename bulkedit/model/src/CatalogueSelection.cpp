/*
 * Translates between two ways to name a variation: its position, a pair of aircraft and variation
 * indices in the catalogue's tree, and its identity, a cfg path with a section number. Editing
 * works on identities, which don't depend on where a node stands in the tree. A third function
 * captures what the catalogue knew of the selected files, so that a later reader can tell whether
 * one has changed since.
 */
#include "bulkedit/CatalogueSelection.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>

#include "catalogue/Catalogue.h"
#include "thumbs/ThumbDecode.h"

namespace hb::bulkedit {

std::vector<Variation> VariationsOf(const Catalogue& catalogue,
                                    const std::vector<std::pair<int, int>>& positions) {
  std::vector<Variation> out;
  out.reserve(positions.size());
  for (const auto& [aircraft, variation] : positions) {
    const TreeNode* node = catalogue.Variation(aircraft, variation);
    if (!node) continue;
    bool ok = false;
    const int number =
        QString::fromStdU16String(node->AttributeValue(u"FileGroupIndex")).toInt(&ok);
    // An index that is missing or not a number drops the variation, so the result can be shorter
    // than positions and must not be matched to it by index.
    if (!ok) continue;
    out.push_back({QString::fromStdU16String(node->AttributeValue(u"FileName")), number});
  }
  return out;
}

std::vector<std::pair<int, int>> PositionsOf(const Catalogue& catalogue,
                                             const std::vector<Variation>& variations) {
  QSet<QPair<QString, int>> wanted;
  for (const Variation& v : variations) wanted.insert({v.cfg, v.number});
  std::vector<std::pair<int, int>> out;
  const NodeTree& root = catalogue.Database;
  // The result follows tree order, not the order of the variations asked for; an identity that is
  // not in the tree adds nothing.
  for (int a = 0; a < root.ChildCount() && !wanted.isEmpty(); ++a) {
    const TreeNode* aircraft = root.Child(a);
    for (int v = 0; v < aircraft->ChildCount(); ++v) {
      const TreeNode* node = aircraft->Child(v);
      const QPair<QString, int> id(
          QString::fromStdU16String(node->AttributeValue(u"FileName")),
          QString::fromStdU16String(node->AttributeValue(u"FileGroupIndex")).toInt());
      if (wanted.contains(id)) out.emplace_back(a, v);
    }
  }
  return out;
}

Catalogued CataloguedBy(const Catalogue& catalogue, const std::vector<Variation>& variations) {
  QHash<QString, thumbs::FileStamp> stamps;
  for (const Variation& v : variations)
    if (!stamps.contains(v.cfg))
      if (const auto it = catalogue.CfgStamps.constFind(v.cfg); it != catalogue.CfgStamps.cend())
        stamps.insert(v.cfg, *it);
  // The function owns its stamps, so it can be called without touching the catalogue.
  return [stamps = std::move(stamps)](const QString& path) {
    const auto it = stamps.constFind(path);
    return it != stamps.cend() && it->Exists() &&
           thumbs::StampOf(QFile::encodeName(path).toStdString()) == *it;
  };
}

}  // namespace hb::bulkedit
