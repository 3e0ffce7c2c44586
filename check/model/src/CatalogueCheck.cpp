// Check Catalogue. Each aircraft.cfg is read once on a worker: its section headers (every
// one, also those the catalogue never reached), the titles, texture and model values, and
// the listing of its aircraft folder. What spans files (duplicate titles, texture folders that
// a second file of the folder names) is put together afterwards in catalogue order.
#include "check/CatalogueCheck.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>

#include "aircraftcfg/CfgSections.h"
#include "aircraftcfg/Paths.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DisplayName.h"
#include "check/ReportColumns.h"
#include "files/files.h"
#include "text/textcodec.h"
#include "thumbs/Thumbnailer.h"
#include "undo/FileStep.h"

namespace hb::check {
namespace {

using aircraftcfg::CfgSection;
using aircraftcfg::FltsimNumber;
using aircraftcfg::FolderOf;
using aircraftcfg::ScanSections;

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The subfolder a texture value names ("texture" alone for a blank value), or a model value.
QString TextureFolder(const std::optional<QString>& value) {
  return Q(aircraftcfg::TextureFolderName(value.value_or(QString()).toStdU16String()));
}
QString ModelFolder(const std::optional<QString>& value) {
  return Q(aircraftcfg::ModelFolderName(value.value_or(QString()).toStdU16String()));
}

struct Reach {
  std::vector<bool> read;        // per section: the simulator reaches it
  std::vector<int> firstOfName;  // per section: index of the first section of its name
  int chain = 0;                 // fltsim.0 .. fltsim.chain-1 are read
};

// Which sections the simulator reads: fltsim.0, 1, ... each the first section of that name,
// up to the first number whose first section is missing or holds no key.
Reach Reachable(std::string_view bytes, const std::vector<CfgSection>& sections) {
  Reach r;
  r.read.assign(sections.size(), false);
  r.firstOfName.assign(sections.size(), -1);
  std::map<long long, int> first;  // canonical number -> first section of that name
  QHash<QByteArray, int> byName;
  for (int i = 0; i < int(sections.size()); ++i) {
    QByteArray name(sections[i].Name(bytes).data(), qsizetype(sections[i].nameLen));
    const auto it = byName.constFind(name.toLower());
    r.firstOfName[i] = it == byName.constEnd() ? i : *it;
    if (it == byName.constEnd()) byName.insert(name.toLower(), i);
    bool canonical = false;
    const long long n = FltsimNumber(sections[i].Name(bytes), &canonical);
    if (n >= 0 && canonical && !first.count(n)) first[n] = i;
  }
  for (long long n = 0;; ++n) {
    const auto it = first.find(n);
    if (it == first.end() || sections[std::size_t(it->second)].keyCount == 0) break;
    r.read[std::size_t(it->second)] = true;
    ++r.chain;
  }
  return r;
}

QString Decode(const std::string& raw, text::Encoding enc) {
  return QString::fromStdU16String(text::Decode(raw, enc));
}

// Marks a finding of a section the simulator never reads (its UnreadSection finding aside).
void MarkUnread(Finding& f) {
  f.unreadSection = true;
  f.detail += QStringLiteral(" (unread section)");
}

// A title as one section gives it: a listed variation (index into the file's variations) or a
// section the catalogue holds no variation of, named by its header.
struct SectionTitle {
  int variation = -1;
  QString header;
  QString title;
  bool unread = false;
};

struct FileResult {
  bool readable = false;
  FileStamp stamp;
  std::vector<Finding> unread, missingTexture, missingModel;
  std::vector<HeaderChange> plan;
  std::vector<SectionTitle> titles;      // in file order
  std::vector<QString> textureFolders;  // texture* subfolders as spelled on disk
  QSet<QString> namedTextures;          // case-folded names the sections give
  std::vector<Finding> noThumbnail;
};

// "missing: texture.x/thumbnail.jpg" or "not a usable JPEG: ...", relative to the folder. For a
// listed variation both halves come from the one look the catalogue took: no file system call
// per variation (one aircraft.cfg may hold tens of thousands of sections).
QString ThumbnailDetail(const QString& thumbnailFile, bool exists, const QString& folder) {
  return (exists ? QStringLiteral("not a usable JPEG: ") : QStringLiteral("missing: ")) +
         thumbnailFile.mid(folder.size());
}

// A texture folder of a section without a variation, and what the look found in it.
struct ThumbnailLook {
  QString textureValue;  // the section's texture= value
  QString texture;       // the folder it names
  QString onDisk;        // that folder as spelled on disk; empty when it is not there
};
struct Thumbnail {
  bool usable = false, exists = false;
  QString file;
};

Thumbnail LookThumbnail(const QString& cfgFile, const QString& folder, const ThumbnailLook& l,
                        const std::shared_ptr<thumbs::ThumbStore>& store) {
  Thumbnail t{false, false,
              folder + aircraftcfg::ThumbnailIn(l.onDisk.isEmpty() ? l.texture : l.onDisk)};
  if (l.onDisk.isEmpty()) return t;
  // Only a folder holding a thumbnail.jpg (any letter case) is handed to the catalogue's look:
  // a folder without one costs one listing.
  bool named = false;
  for (const files::DirEntry& e : files::ListDirectory(QString(folder + l.onDisk).toStdString()))
    named = named || aircraftcfg::SameName(e.name, aircraftcfg::kThumbnailFile);
  if (!named) return t;
  const auto record = CreateAirData(cfgFile, l.textureValue, store);
  return {record->HasThumbnail, record->Stamp.Exists(), record->ThumbnailFile};
}

FileResult CheckFile(const Snapshot::File& file, const std::shared_ptr<thumbs::ThumbStore>& store) {
  FileResult r;
  const QString folder = FolderOf(file.path);
  std::vector<int> thumbFindingOf(file.variations.size(), -1);  // into r.noThumbnail
  for (const Snapshot::Variation& v : file.variations) {
    if (v.hasThumbnail) continue;
    thumbFindingOf[std::size_t(&v - file.variations.data())] = int(r.noThumbnail.size());
    Finding f;
    f.kind = Kind::NoThumbnail;
    f.sectionIndex = v.sectionIndex;
    f.variationIndex = v.variationIndex;
    f.name = v.caption;
    f.aircraftFolder = folder;
    f.file = file.path;
    f.detail = ThumbnailDetail(v.thumbnailFile, v.thumbnailExists, folder);
    r.noThumbnail.push_back(std::move(f));
  }

  const std::optional<std::string> data = files::ReadFile(file.path.toStdString());
  if (!data) return r;
  r.readable = true;
  const std::string& bytes = *data;
  r.stamp = StampOf(file.path.toStdString(), bytes);
  const text::Encoding enc = text::DetectEncoding(bytes);
  const std::vector<CfgSection> sections = ScanSections(bytes);
  const Reach reach = Reachable(bytes, sections);
  if (const auto disabled = files::ReadFile(
          QString(folder + QLatin1String(aircraftcfg::kDisabledSectionsFile)).toStdString())) {
    const text::Encoding disabledEnc = text::DetectEncoding(*disabled);
    for (const CfgSection& s : ScanSections(*disabled))
      r.namedTextures.insert(
          TextureFolder(s.texture ? std::optional<QString>(Decode(*s.texture, disabledEnc))
                                  : std::nullopt)
              .toCaseFolded());
  }

  // The aircraft folder's subfolders as spelled on disk, by case-folded name.
  QHash<QString, QString> subfolders;
  for (const files::DirEntry& e : files::ListDirectory(folder.toStdString())) {
    if (!e.isDir) continue;
    const QString name = QString::fromStdString(e.name);
    subfolders.insert(name.toCaseFolded(), name);
    if (aircraftcfg::IsTextureFolderName(e.name)) r.textureFolders.push_back(name);
  }

  std::map<long long, const Snapshot::Variation*> byNumber;
  for (const Snapshot::Variation& v : file.variations) byNumber[v.fileGroupIndex] = &v;
  // Thumbnails of sections without a variation, looked at as the catalogue would, once per
  // texture folder (sections that share one, like a number that stands twice, are common).
  std::vector<ThumbnailLook> looks;
  QHash<QString, int> lookOf;  // case-folded texture folder -> looks index
  struct Pending {
    Finding finding;  // its detail still to write
    int look;
    bool unread;
  };
  std::vector<Pending> unlistedThumbnails;

  for (int i = 0; i < int(sections.size()); ++i) {
    const CfgSection& s = sections[std::size_t(i)];
    bool canonical = false;
    const long long number = FltsimNumber(s.Name(bytes), &canonical);
    if (number < 0 || s.keyCount == 0) continue;
    const QString header = u'[' + Decode(std::string(s.Name(bytes)), enc) + u']';
    const QString title = s.title ? Decode(*s.title, enc) : QString();
    const bool read = reach.read[std::size_t(i)];
    const Snapshot::Variation* listed = nullptr;
    if (read) {
      const auto it = byNumber.find(number);
      if (it != byNumber.end()) listed = it->second;
    }
    const int listedIndex = listed ? int(listed - file.variations.data()) : -1;
    r.titles.push_back({listedIndex, listed ? QString() : header, title, !read});
    if (listed && thumbFindingOf[std::size_t(listedIndex)] >= 0)
      r.noThumbnail[std::size_t(thumbFindingOf[std::size_t(listedIndex)])].title = title;
    auto finding = [&](Kind kind, const QString& detail, bool mark = true) {
      Finding f;
      f.kind = kind;
      if (listed) {
        f.sectionIndex = listed->sectionIndex;
        f.variationIndex = listed->variationIndex;
        f.name = listed->caption;
      } else {
        f.name = header;
      }
      f.title = title;
      f.aircraftFolder = folder;
      f.file = file.path;
      f.detail = detail;
      if (!read && mark) MarkUnread(f);
      return f;
    };
    const auto textureValue =
        s.texture ? std::optional<QString>(Decode(*s.texture, enc)) : std::nullopt;
    const QString texture = TextureFolder(textureValue);
    r.namedTextures.insert(texture.toCaseFolded());
    if (!subfolders.contains(texture.toCaseFolded()))
      r.missingTexture.push_back(finding(Kind::MissingTexture, header + u' ' + texture));
    const auto modelValue =
        s.model ? std::optional<QString>(Decode(*s.model, enc)) : std::nullopt;
    const QString model = ModelFolder(modelValue);
    if (!subfolders.contains(model.toCaseFolded()))
      r.missingModel.push_back(finding(Kind::MissingModel, header + u' ' + model));
    if (!listed) {
      const QString key = texture.toCaseFolded();
      auto look = lookOf.constFind(key);
      if (look == lookOf.constEnd()) {
        const auto on = subfolders.constFind(key);
        look = lookOf.insert(key, int(looks.size()));
        looks.push_back({textureValue.value_or(QString()), texture,
                         on != subfolders.constEnd() ? *on : QString()});
      }
      unlistedThumbnails.push_back({finding(Kind::NoThumbnail, QString(), false), *look, !read});
    }
    if (read) continue;
    QString why;
    const int firstIndex = reach.firstOfName[std::size_t(i)];
    if (firstIndex != i) {
      why = QStringLiteral("line %1: the number stands twice (first at line %2)")
                .arg(s.line)
                .arg(sections[std::size_t(firstIndex)].line);
    } else if (!canonical) {
      why = QStringLiteral("line %1: never asked for (leading zero)").arg(s.line);
    } else if (reach.chain == 0) {
      why = QStringLiteral("line %1: after a gap (no [fltsim.0] with keys)").arg(s.line);
    } else {
      why = QStringLiteral("line %1: after a gap (the numbering stops at fltsim.%2)")
                .arg(s.line)
                .arg(reach.chain - 1);
    }
    // The finding is the section itself: its detail says why, no mark.
    r.unread.push_back(finding(Kind::UnreadSection, header + u' ' + why, false));
  }
  if (!r.unread.empty()) r.plan = PlanRenumber(bytes);
  // One file may hold tens of thousands of such sections: their folders are looked at on the
  // pool (whose busy threads leave the work to this one).
  const auto look = [&](const ThumbnailLook& l) { return LookThumbnail(file.path, folder, l, store); };
  std::vector<Thumbnail> thumbnails;
  if (looks.size() < 64) {
    for (const ThumbnailLook& l : looks) thumbnails.push_back(look(l));
  } else {
    thumbnails = QtConcurrent::blockingMapped<std::vector<Thumbnail>>(looks, look);
  }
  for (Pending& p : unlistedThumbnails) {
    const Thumbnail& t = thumbnails[std::size_t(p.look)];
    if (t.usable) continue;
    p.finding.detail = ThumbnailDetail(t.file, t.exists, folder);
    if (p.unread) MarkUnread(p.finding);
    r.noThumbnail.push_back(std::move(p.finding));
  }
  return r;
}

QString CsvField(const QString& value) {
  QString v = value;
  // A cell a spreadsheet would take for a formula is kept as text.
  if (!v.isEmpty() && QStringLiteral("=+-@\t\r").contains(v[0])) v.prepend(u'\'');
  if (v.contains(u',') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r'))
    v = u'"' + QString(v).replace(u'"', QStringLiteral("\"\"")) + u'"';
  return v;
}

}  // namespace

QString KindName(Kind kind) {
  switch (kind) {
    case Kind::DuplicateTitle: return QStringLiteral("Duplicate titles");
    case Kind::UnreadSection: return QStringLiteral("Sections the simulator never reads");
    case Kind::MissingTexture: return QStringLiteral("Missing texture folders");
    case Kind::MissingModel: return QStringLiteral("Missing model folders");
    case Kind::UnusedTexture: return QStringLiteral("Texture folders no section names");
    case Kind::NoThumbnail: return QStringLiteral("Variations without a usable thumbnail");
  }
  return QString();
}

int Report::Count(Kind kind) const {
  return int(std::count_if(findings.begin(), findings.end(),
                           [kind](const Finding& f) { return f.kind == kind; }));
}

Snapshot TakeSnapshot(const Catalogue& catalogue) {
  Snapshot s;
  s.thumbnails = catalogue.Thumbnails;
  QHash<QString, int> fileIndex;
  const NodeTree& db = catalogue.Database;
  for (int k = 0; k < db.ChildCount(); ++k) {
    const TreeNode* aircraft = db.Child(k);
    for (int i = 0; i < aircraft->ChildCount(); ++i) {
      const TreeNode* node = aircraft->Child(i);
      const QString path = node->AttributeText(u"FileName");
      auto it = fileIndex.find(path);
      if (it == fileIndex.end()) {
        it = fileIndex.insert(path, int(s.files.size()));
        s.files.push_back({path, {}});
      }
      Snapshot::Variation v;
      v.sectionIndex = k;
      v.variationIndex = i;
      v.fileGroupIndex = node->AttributeText(u"FileGroupIndex").toInt();
      v.caption = VariationCaption(node);
      if (const auto* rec = static_cast<const ThumbnailRecord*>(node->Data)) {
        v.thumbnailFile = rec->ThumbnailFile;
        // A value that names no folder of the aircraft's own is never looked at; the report
        // still names the file it stands for.
        if (v.thumbnailFile.isEmpty())
          v.thumbnailFile = FolderOf(path) +
                            aircraftcfg::ThumbnailIn(Q(
                                aircraftcfg::TextureFolderName(node->AttributeValue(u"texture"))));
        v.hasThumbnail = rec->HasThumbnail;
        v.thumbnailExists = rec->Stamp.Exists();
        v.thumbnailPending = rec->ThumbnailPending;
        v.thumbnailStamp = rec->Stamp;
        if (v.thumbnailPending) ++s.pendingThumbnails;
      }
      s.files[std::size_t(*it)].variations.push_back(std::move(v));
      ++s.variationCount;
    }
  }
  // Files whose sections the catalogue never reached hold no variation node.
  for (const QString& path : catalogue.AircraftFiles) {
    if (fileIndex.contains(path)) continue;
    fileIndex.insert(path, int(s.files.size()));
    s.files.push_back({path, {}});
  }
  return s;
}

FileStamp StampOf(const std::string& path, const std::string& bytes) {
  FileStamp st;
  st.size = bytes.size();
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(files::FsPath(path), ec);
  if (!ec) st.mtime = std::int64_t(t.time_since_epoch().count());
  st.sha1 = QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                     QCryptographicHash::Sha1);
  return st;
}

std::vector<HeaderChange> PlanRenumber(const std::string& bytes, int reserved) {
  const std::vector<CfgSection> sections = ScanSections(bytes);
  const Reach reach = Reachable(bytes, sections);
  struct Entry {
    int index;
    long long number;
    bool canonical;
  };
  std::vector<Entry> filled, empty;
  bool unread = false;
  for (int i = 0; i < int(sections.size()); ++i) {
    bool canonical = false;
    const long long n = FltsimNumber(sections[std::size_t(i)].Name(bytes), &canonical);
    if (n < 0) continue;
    if (sections[std::size_t(i)].keyCount == 0) {
      empty.push_back({i, n, canonical});
    } else {
      filled.push_back({i, n, canonical});
      unread = unread || !reach.read[std::size_t(i)];
    }
  }
  // A header without keys on a number kept free would hide the section added there: the
  // simulator reads the first section of a name, and stops at one without keys.
  const long long next = (long long)filled.size();
  const bool blocked = std::any_of(empty.begin(), empty.end(), [&](const Entry& e) {
    return e.canonical && e.number >= next && e.number < next + reserved;
  });
  std::vector<HeaderChange> changes;
  if (!unread && !blocked) return changes;
  // The order the simulator would reach them in; headers without keys after all of them and
  // after the numbers kept free, so every header ends with a number of its own.
  std::stable_sort(filled.begin(), filled.end(),
                   [](const Entry& a, const Entry& b) { return a.number < b.number; });
  std::vector<std::pair<int, std::size_t>> numbered;  // section index, new number
  for (std::size_t k = 0; k < filled.size(); ++k) numbered.emplace_back(filled[k].index, k);
  for (std::size_t k = 0; k < empty.size(); ++k)
    numbered.emplace_back(empty[k].index, filled.size() + std::size_t(std::max(reserved, 0)) + k);
  for (const auto& [index, number] : numbered) {
    const CfgSection& s = sections[std::size_t(index)];
    const std::string digits = std::to_string(number);
    const std::size_t off = s.nameOff + 7, len = s.nameLen - 7;
    if (std::string_view(bytes).substr(off, len) == digits) continue;
    HeaderChange c;
    c.line = s.line;
    c.oldHeader = bytes.substr(s.lineStart, s.lineEnd - s.lineStart);
    c.digitsOff = off;
    c.digitsLen = len;
    c.newDigits = digits;
    c.newHeader = c.oldHeader;
    c.newHeader.replace(off - s.lineStart, len, digits);
    changes.push_back(std::move(c));
  }
  std::sort(changes.begin(), changes.end(),
            [](const HeaderChange& a, const HeaderChange& b) { return a.line < b.line; });
  return changes;
}

std::string ApplyRenumber(const std::string& bytes, const std::vector<HeaderChange>& changes) {
  std::string out;
  out.reserve(bytes.size() + changes.size() * 2);
  std::size_t pos = 0;
  for (const HeaderChange& c : changes) {  // in file order
    out.append(bytes, pos, c.digitsOff - pos);
    out += c.newDigits;
    pos = c.digitsOff + c.digitsLen;
  }
  out.append(bytes, pos, std::string::npos);
  return out;
}

RenumberResult Renumber(const RenumberPlan& plan, undo::FileStep* step) {
  const std::string path = plan.file.toStdString();
  const std::optional<std::string> bytes = files::ReadFile(path);
  if (!bytes) return RenumberResult::Unreadable;
  const FileStamp now = StampOf(path, *bytes);
  if (now.size != plan.stamp.size || now.sha1 != plan.stamp.sha1 || now.mtime != plan.stamp.mtime)
    return RenumberResult::FileChanged;
  QString why;
  if (step && !step->Begin({plan.file}, &why))
    throw files::WriteError(path, "the undo step cannot be kept (" + why.toStdString() + ")");
  try {
    files::AtomicWriteFile(path, ApplyRenumber(*bytes, PlanRenumber(*bytes)));
  } catch (...) {
    if (step) step->Drop();
    throw;
  }
  if (step) step->Finish();
  return RenumberResult::Written;
}

namespace {

// The snapshot with every pending thumbnail made (on all cores, into the thumbnail cache).
Snapshot WithThumbnails(const Snapshot& snapshot, std::atomic<int>* made) {
  Snapshot s = snapshot;
  std::vector<Snapshot::Variation*> pending;
  pending.reserve(std::size_t(s.pendingThumbnails));
  for (Snapshot::File& f : s.files)
    for (Snapshot::Variation& v : f.variations)
      if (v.thumbnailPending) pending.push_back(&v);
  thumbs::ThumbStore* store = s.thumbnails.get();
  QtConcurrent::blockingMap(pending, [made, store](Snapshot::Variation* v) {
    v->hasThumbnail =
        thumbs::MakeThumbnail(v->thumbnailFile.toStdString(), v->thumbnailStamp, store);
    v->thumbnailPending = false;
    if (made) made->fetch_add(1, std::memory_order_relaxed);
  });
  s.pendingThumbnails = 0;
  return s;
}

}  // namespace

Report Run(const Snapshot& given, std::atomic<int>* progress, std::atomic<int>* thumbnailsMade) {
  std::optional<Snapshot> made;
  if (given.pendingThumbnails > 0) made = WithThumbnails(given, thumbnailsMade);
  const Snapshot& snapshot = made ? *made : given;
  std::vector<int> order(snapshot.files.size());
  std::iota(order.begin(), order.end(), 0);
  const std::vector<FileResult> results =
      QtConcurrent::blockingMapped<std::vector<FileResult>>(order, [&](int i) {
        FileResult r = CheckFile(snapshot.files[std::size_t(i)], snapshot.thumbnails);
        if (progress) progress->fetch_add(1, std::memory_order_relaxed);
        return r;
      });

  Report report;
  report.files = int(snapshot.files.size());
  report.variations = snapshot.variationCount;
  std::vector<Finding> byKind[kKindCount];
  auto put = [&](Kind k, std::vector<Finding> list) {
    auto& to = byKind[int(k)];
    to.insert(to.end(), std::make_move_iterator(list.begin()),
              std::make_move_iterator(list.end()));
  };

  // Duplicate titles, grouped by title in the order the first of each was met.
  QHash<QString, int> groupOf;
  std::vector<std::vector<Finding>> groups;
  // Texture folders per aircraft folder: a second aircraft.cfg there may name them.
  std::map<QString, std::pair<std::vector<QString>, QSet<QString>>> folders;
  std::vector<QString> folderOrder;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const FileResult& r = results[i];
    const Snapshot::File& file = snapshot.files[i];
    for (const SectionTitle& t : r.titles) {
      const QString key = aircraftcfg::TrimBlanks(t.title).toCaseFolded();
      if (key.isEmpty()) continue;
      Finding f;
      f.kind = Kind::DuplicateTitle;
      if (t.variation >= 0) {
        const Snapshot::Variation& v = file.variations[std::size_t(t.variation)];
        f.sectionIndex = v.sectionIndex;
        f.variationIndex = v.variationIndex;
        f.name = v.caption;
      } else {
        f.name = t.header;
      }
      f.unreadSection = t.unread;
      f.title = t.title;
      f.aircraftFolder = FolderOf(file.path);
      f.file = file.path;
      auto it = groupOf.find(key);
      if (it == groupOf.end()) {
        it = groupOf.insert(key, int(groups.size()));
        groups.emplace_back();
      }
      groups[std::size_t(*it)].push_back(std::move(f));
    }
    std::vector<Finding> unread = r.unread;
    if (!r.plan.empty()) {
      for (Finding& f : unread) f.renumber = int(report.renumber.size());
      report.renumber.push_back({file.path, r.stamp, r.plan});
    }
    put(Kind::UnreadSection, std::move(unread));
    put(Kind::MissingTexture, r.missingTexture);
    put(Kind::MissingModel, r.missingModel);
    put(Kind::NoThumbnail, r.noThumbnail);
    if (r.readable) {
      const QString folder = FolderOf(file.path);
      auto [it, fresh] = folders.try_emplace(folder);
      if (fresh) {
        folderOrder.push_back(folder);
        it->second.first = r.textureFolders;
      }
      it->second.second.unite(r.namedTextures);
    }
  }
  int group = 0;
  for (auto& g : groups) {
    if (g.size() < 2) continue;
    ++group;
    for (Finding& f : g) {
      f.group = group;
      f.detail = QStringLiteral("%1 variations share this title").arg(g.size());
      if (f.unreadSection) MarkUnread(f);
    }
    put(Kind::DuplicateTitle, std::move(g));
  }
  for (const QString& folder : folderOrder) {
    const auto& [present, named] = folders[folder];
    for (const QString& name : present) {
      if (named.contains(name.toCaseFolded())) continue;
      Finding f;
      f.kind = Kind::UnusedTexture;
      f.name = name;
      f.aircraftFolder = folder;
      f.detail = name;
      put(Kind::UnusedTexture, {f});
    }
  }
  for (auto& list : byKind)
    report.findings.insert(report.findings.end(), std::make_move_iterator(list.begin()),
                           std::make_move_iterator(list.end()));
  return report;
}

QByteArray CsvText(const Report& report) {
  QStringList head;
  for (const ReportColumn& c : ReportColumns())
    if (c.inCsv) head << CsvField(QLatin1StringView(c.caption));
  QString out = head.join(u',') + QStringLiteral("\r\n");
  for (const Finding& f : report.findings) {
    bool first = true;
    for (const ReportColumn& c : ReportColumns()) {
      if (!c.inCsv) continue;
      if (!first) out += u',';
      first = false;
      out += CsvField(c.value(f));
    }
    out += QStringLiteral("\r\n");
  }
  return out.toUtf8();
}

void SaveCsv(const Report& report, const QString& path) {
  const QByteArray text = CsvText(report);
  files::AtomicWriteFile(path.toStdString(), std::string_view(text.constData(), std::size_t(text.size())));
}

}  // namespace hb::check
