#include "install/Install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "aircraftcfg/CfgSections.h"
#include "aircraftcfg/Paths.h"
#include "catalogue/Catalogue.h"
#include "install/AircraftFit.h"
#include "common/EventLog.h"
#include "files/fileio.h"
#include "files/files.h"
#include "search/SearchIndex.h"
#include "text/inifile.h"
#include "undo/Trash.h"
#include "undo/UndoStore.h"

namespace hb::install {
namespace {

using aircraftcfg::FolderOf;
using aircraftcfg::FromNativePath;
using aircraftcfg::NativePath;
using aircraftcfg::ShownPath;
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
QString Utf8(const std::string& s) { return QString::fromStdString(s); }

QString LastPart(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return Utf8(cut == std::string::npos ? path : path.substr(cut + 1));
}

// Names in a folder, letter case folded (the aircraft's own platform ignores case).
QSet<QString> FoldedNames(const QString& folder) {
  QSet<QString> names;
  for (const files::DirEntry& e : files::ListDirectory(NativePath(folder)))
    names.insert(FromNativePath(e.name).toCaseFolded());
  return names;
}

// name, else name_2, name_3, ...: the first not in `taken`.
QString FreeName(const QString& name, const QSet<QString>& taken, bool* renamed) {
  *renamed = false;
  if (!taken.contains(name.toCaseFolded())) return name;
  *renamed = true;
  for (int n = 2;; ++n) {
    const QString candidate = name + QStringLiteral("_%1").arg(n);
    if (!taken.contains(candidate.toCaseFolded())) return candidate;
  }
}

std::optional<std::string> ReadCfg(const QString& path) {
  return files::ReadFile(NativePath(path));
}

Outcome Fail(const QString& command, const QString& message) {
  WriteLog(u"%s refused: %s", {command, message});
  return {false, message, false, {}};
}

// Keeps the step before anything on disk changes; a failure is the command's refusal.
std::optional<Outcome> KeepStep(undo::UndoStore& store, undo::UndoStep& step,
                                const QString& command, const QString& nothingDone) {
  try {
    store.Save(step);
  } catch (const std::exception& e) {
    return Fail(command, QStringLiteral("The undo step cannot be kept (%1). %2")
                             .arg(QString::fromUtf8(e.what()), nothingDone));
  }
  return std::nullopt;
}

void RemoveTree(const QString& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(NativePath(path)), ec);
}

// A write's check: the file still holds the bytes the plan was made from.
files::WriteCheck Unchanged(const std::string& bytes) {
  return [&bytes](const std::optional<std::string>& now) { return now && *now == bytes; };
}

// Blocks read from one download, and the pairings of its folders and blocks offered: far above
// any real repaint (an AI package's aircraft.cfg holds a few hundred), and low enough that a
// hostile readme cannot keep the program busy.
constexpr std::size_t kMaxSections = 10000;
constexpr std::size_t kMaxOffers = 20000;
// Aircraft folders of one download: an add-on pack holds a few dozen.
constexpr std::size_t kMaxAircraft = 1000;

std::string Count(std::size_t n) {
  return QLocale(QLocale::English).toString(qulonglong(n)).toStdString();
}

bool IsAircraftCfg(const std::string& path) {
  return aircraftcfg::FoldedName(files::FileNamePart(path)) == "aircraft.cfg";
}
// Prepar3D's sim.cfg, which describes an aircraft where no aircraft.cfg stands.
bool IsSimCfg(const std::string& path) {
  return aircraftcfg::FoldedName(files::FileNamePart(path)) == "sim.cfg";
}

// The folder a path stands in, without its trailing '/'.
std::string ParentFolder(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

bool IsPlainFolderName(const QString& name) {
  std::string why;
  const auto checked = CheckedEntryName(name.toStdString(), &why);
  return checked && !checked->empty() && checked->find('/') == std::string::npos &&
         *checked == name.toStdString();
}

// ---- Install Texture

QString TextureOffer::Label() const {
  QString label = LastPart(folder);
  if (sectionless) return label + QStringLiteral(" (no section: a copy of the selected variation's)");
  if (section.title)
    label += QStringLiteral(": ") + Q(text::Decode(*section.title, section.encoding));
  return label + QStringLiteral(" (") + Utf8(section.file) + u')';
}

namespace {
std::vector<TextureOffer> Offers(const Package& package, const std::atomic<bool>* cancel,
                                 bool sectionless);
}

std::vector<TextureOffer> TextureOffers(const Package& package, const std::atomic<bool>* cancel) {
  return Offers(package, cancel, false);
}

std::vector<TextureOffer> RepaintOffers(const Package& package, const std::atomic<bool>* cancel) {
  return Offers(package, cancel, true);
}

namespace {
std::vector<TextureOffer> Offers(const Package& package, const std::atomic<bool>* cancel,
                                 bool sectionless) {
  auto checkCancel = [cancel] {
    if (cancel && cancel->load()) throw Refused("Cancelled. Nothing was installed.");
  };
  std::vector<std::string> folders;
  for (const PackageEntry& e : package.entries())
    if (e.isDir && aircraftcfg::IsTextureFolderName(LastPart(e.path).toStdString()))
      folders.push_back(e.path);
  if (folders.empty())
    throw Refused("\"" + package.path() +
                  "\" holds no texture folder (texture.*): it is no repaint.");
  std::vector<FoundSection> sections;
  for (const auto& [file, text] : package.texts()) {
    checkCancel();
    const std::string name = aircraftcfg::FoldedName(files::FileNamePart(file));
    const bool whole = name.ends_with(".cfg") || name.ends_with(".ini");
    for (FoundSection& s : FindSections(file, text, whole)) sections.push_back(std::move(s));
    if (sections.size() > kMaxSections)
      throw Refused("\"" + package.path() + "\" holds more than " + Count(kMaxSections) +
                    " [fltsim.x] sections: more than any repaint has. Nothing was installed.");
  }
  if (sections.empty() && !package.largeTexts().empty()) {
    const auto& [name, size] = *package.largeTexts().begin();
    throw Refused("\"" + package.path() + "\" holds \"" + name + "\" of " +
                  QLocale::c().formattedDataSize(qint64(size)).toStdString() +
                  ", too large to be read for a [fltsim.x] section (at most " +
                  QLocale::c().formattedDataSize(qint64(package.limits().textSize)).toStdString() +
                  " a text, " +
                  QLocale::c().formattedDataSize(qint64(package.limits().textTotal)).toStdString() +
                  " for all together), and no other text holds one.");
  }
  if (sections.empty() && sectionless) {
    std::vector<TextureOffer> out;
    for (const std::string& f : folders) {
      TextureOffer o;
      o.folder = f;
      o.sectionless = true;
      out.push_back(std::move(o));
    }
    return out;
  }
  if (sections.empty())
    throw Refused("\"" + package.path() +
                  "\" holds no [fltsim.x] section (in an aircraft.cfg, a "
                  ".cfg or a text file) to add for its texture folders.");
  // Sections by the folder they name, so each folder finds its own at once.
  std::unordered_map<std::string, std::vector<std::size_t>> byTexture;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    if (!sections[s].texture) continue;
    byTexture[aircraftcfg::FoldedName(text::ToUtf8(aircraftcfg::TrimBlanks(
                  text::Decode(*sections[s].texture, sections[s].encoding))))]
        .push_back(s);
  }
  std::vector<std::vector<std::size_t>> pairs(folders.size());  // the sections of each folder
  std::vector<bool> sectionUsed(sections.size(), false);
  std::size_t unusedFolders = 0;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    checkCancel();
    const auto it =
        byTexture.find(aircraftcfg::FoldedName(LastPart(folders[f]).toStdString().substr(8)));
    if (it == byTexture.end()) {
      ++unusedFolders;
      continue;
    }
    pairs[f] = it->second;
    for (std::size_t s : it->second) sectionUsed[s] = true;
  }
  // A folder no section names takes the sections that name no folder (a readme's block often
  // says texture=XXX).
  std::vector<std::size_t> unusedSections;
  for (std::size_t s = 0; s < sections.size(); ++s)
    if (!sectionUsed[s]) unusedSections.push_back(s);
  std::size_t count = unusedFolders * unusedSections.size();
  for (const auto& p : pairs) count += p.size();
  if (count > kMaxOffers)
    throw Refused("\"" + package.path() + "\" pairs its " + Count(folders.size()) +
                  " texture folders and " + Count(sections.size()) +
                  " [fltsim.x] sections in more than " + Count(kMaxOffers) +
                  " ways: too many to choose from. Nothing was installed.");
  std::vector<TextureOffer> out;
  // The folders their sections name first, then the others.
  for (const bool named : {true, false}) {
    for (std::size_t f = 0; f < folders.size(); ++f) {
      checkCancel();
      if (pairs[f].empty() == named) continue;
      const std::vector<std::size_t>& mine = named ? pairs[f] : unusedSections;
      // One offer per distinct block: the same block in two texts is one choice.
      std::unordered_set<std::string> seen;
      for (std::size_t s : mine) {
        std::string key;
        for (const std::string& line : sections[s].lines) (key += line) += '\n';
        if (seen.insert(std::move(key)).second) out.push_back({folders[f], sections[s]});
      }
    }
  }
  if (out.empty())
    throw Refused("\"" + package.path() +
                  "\" holds no [fltsim.x] section for its texture folders.");
  return out;
}
}  // namespace

namespace {
// A sectionless offer: the section of [fltsim.copyOf] as the file holds it (before any
// renumber), with the new folder and title, goes where the plan's target says.
void PlanCopy(TexturePlan& p, const std::string& base, const Target& t,
              const std::u16string& texture) {
  const CopiedSection c =
      CopySection(p.oldBytes, p.offer.copyOf, p.number, texture, p.title.toStdU16String());
  if (!c.found) {
    p.refusal = QStringLiteral("The file holds no [fltsim.%1] section the simulator reads to copy.")
                    .arg(p.offer.copyOf);
    return;
  }
  if (!c.field.empty()) {
    p.refusal = QStringLiteral(
                    "The file is %1, which cannot hold \"%2\" of the field \"%3\". "
                    "Edit the field, or save the file as UTF-8 first.")
                    .arg(EncodingName(t.encoding), Q(c.missing), Utf8(c.field));
    return;
  }
  QStringList shown;
  for (const std::string& line : c.lines) shown << Q(text::Decode(line, t.encoding));
  p.sectionText = shown.join(u'\n');
  p.newBytes = InsertBlock(base, t, c.block);
  if (t.numberTaken)
    p.refusal = QStringLiteral(
                    "[fltsim.%1] stands in the file already, without keys: the simulator would "
                    "never read the new section.")
                    .arg(p.number);
}
}  // namespace

TexturePlan PlanTexture(const Package& package, const TextureOffer& offer, const QString& cfgPath,
                        const TitleTaken& titleTaken, bool renumberFirst,
                        const std::optional<QString>& title) {
  TexturePlan p;
  p.cfgPath = cfgPath;
  p.offer = offer;
  const auto bytes = ReadCfg(cfgPath);
  if (!bytes) throw Refused("\"" + NativePath(ShownPath(cfgPath)) + "\" cannot be read.");
  p.oldBytes = *bytes;
  if (text::HasUtf16Bom(p.oldBytes)) {
    // The program reads and writes aircraft.cfg as 8-bit text only; 8-bit lines appended to a
    // UTF-16 file would corrupt it.
    p.refusal = QStringLiteral(
        "The file is saved as UTF-16 (\"Unicode\"), which the program does not write. Save it "
        "as ANSI or UTF-8 in a text editor first.");
    return p;
  }
  std::string base = p.oldBytes;
  Target t = Inspect(base);
  p.renumberFirst = renumberFirst && t.gap;
  if (p.renumberFirst) {
    p.renumber = check::PlanRenumber(base, 1);
    base = check::ApplyRenumber(base, p.renumber);
    t = Inspect(base);
  }
  p.target = t;
  p.number = t.number;

  // The folder's name: the package's, or _2, _3 ... when the aircraft folder has one of that
  // name or a section names one.
  p.offeredName = LastPart(offer.folder);
  QSet<QString> taken = FoldedNames(FolderOf(cfgPath));
  for (const std::string& v : t.textures)
    taken.insert(Q(aircraftcfg::TextureFolderName(text::Decode(v, t.encoding))).toCaseFolded());
  bool renamed = false;
  p.folderName = FreeName(p.offeredName, taken, &renamed);
  p.size = package.SizeBelow(offer.folder, &p.files);

  p.title =
      title ? *title
      : offer.sectionless
          ? p.folderName.mid(8)
          : (offer.section.title ? Q(text::Decode(*offer.section.title, offer.section.encoding))
                                 : QString());
  p.titleTaken = titleTaken && !p.title.trimmed().isEmpty() && titleTaken(p.title.trimmed());

  const std::u16string texture = p.folderName.mid(8).toStdU16String();
  if (offer.sectionless) {
    PlanCopy(p, base, t, texture);
    return p;
  }
  const std::optional<std::u16string> newTitle =
      title ? std::optional<std::u16string>(title->toStdU16String()) : std::nullopt;
  const Rendered r = Render(offer.section, t, p.number, texture, newTitle);
  if (!r.field.empty()) {
    p.refusal =
        QStringLiteral(
            "The file is %1, which cannot hold \"%2\" of the field \"%3\". "
            "Edit the field, or save the file as UTF-8 first.")
            .arg(QLatin1StringView(text::EncodingName(t.encoding)), Q(r.missing), Utf8(r.field));
    return p;
  }
  QStringList shown;
  for (const std::string& line : r.lines) shown << Q(text::Decode(line, t.encoding));
  p.sectionText = shown.join(u'\n');
  p.newBytes = Insert(base, t, r);
  // A header of that number (without keys) is the one the simulator reads: the new section
  // would never be.
  if (t.numberTaken)
    p.refusal = QStringLiteral(
                    "[fltsim.%1] stands in the file already, without keys: the simulator would "
                    "never read the new section.")
                    .arg(p.number);
  return p;
}

Outcome InstallTexture(const Package& package, const TexturePlan& plan, undo::UndoStore& store,
                       const std::atomic<bool>* cancel) {
  const QString command = QStringLiteral("Install Texture");
  WriteLog(u"Install Texture from %s into %s", {FromNativePath(package.path()), plan.cfgPath});
  if (!plan.refusal.isEmpty()) return Fail(command, plan.refusal);
  const auto now = ReadCfg(plan.cfgPath);
  if (!now || *now != plan.oldBytes)
    return Fail(command, QStringLiteral("%1 changed since the preview. Nothing was installed.")
                             .arg(ShownPath(plan.cfgPath)));
  const QString folder = FolderOf(plan.cfgPath) + plan.folderName;
  if (FoldedNames(FolderOf(plan.cfgPath)).contains(plan.folderName.toCaseFolded()))
    return Fail(command,
                QStringLiteral("%1 exists already. Nothing was installed.").arg(ShownPath(folder)));

  undo::UndoStep step;
  step.command = command;
  step.summary = QStringLiteral("%1 as [fltsim.%2] in %3")
                     .arg(plan.folderName)
                     .arg(plan.number)
                     .arg(ShownPath(plan.cfgPath));
  const QByteArray newBytes(plan.newBytes.data(), qsizetype(plan.newBytes.size()));
  step.files.push_back({plan.cfgPath,
                        QByteArray(plan.oldBytes.data(), qsizetype(plan.oldBytes.size())), true,
                        undo::Sha1(newBytes)});
  step.added.push_back({folder, {}});
  if (auto refused = KeepStep(store, step, command, QStringLiteral("Nothing was installed.")))
    return *refused;
  try {
    package.Extract({{plan.offer.folder, NativePath(folder)}}, cancel);
  } catch (const Refused& e) {
    store.Drop(step.id);
    return Fail(command, QString::fromUtf8(e.what()));
  }
  try {
    // The preview's bytes must still stand when the file is replaced, not only when the
    // install began: another install or program may have written it meanwhile.
    files::AtomicWriteFile(NativePath(plan.cfgPath), plan.newBytes, Unchanged(plan.oldBytes));
  } catch (const files::ChangedError&) {
    RemoveTree(folder);
    store.Drop(step.id);
    return Fail(command, QStringLiteral("%1 changed since the preview. Nothing was installed.")
                             .arg(ShownPath(plan.cfgPath)));
  } catch (const std::exception& e) {
    RemoveTree(folder);
    store.Drop(step.id);
    return Fail(command, QString::fromUtf8(e.what()) + QStringLiteral(" Nothing was installed."));
  }
  step.added.back().fingerprint = undo::FolderFingerprint(folder);
  try {
    store.Update(step);
  } catch (const std::exception&) {
    // The install stands; only its undo is lost.
  }
  WriteLog(u"Installed texture %s as [fltsim.%d] in %s",
           {plan.folderName, plan.number, plan.cfgPath});
  QString message = QStringLiteral("Installed %1 as [fltsim.%2] in %3.")
                        .arg(plan.folderName)
                        .arg(plan.number)
                        .arg(ShownPath(plan.cfgPath));
  return {true, message, false, step.id};
}

// ---- Remove Texture

RemoveTexturePlan PlanRemoveTexture(const QString& cfgPath, int number) {
  RemoveTexturePlan p;
  p.cfgPath = cfgPath;
  p.number = number;
  const auto bytes = ReadCfg(cfgPath);
  if (!bytes) throw Refused("\"" + NativePath(ShownPath(cfgPath)) + "\" cannot be read.");
  p.oldBytes = *bytes;
  p.removal = RemoveSection(p.oldBytes, number);
  if (!p.removal.found)
    throw Refused("\"" + NativePath(ShownPath(cfgPath)) + "\" holds no [fltsim." +
                  std::to_string(number) + "] section the simulator reads.");
  const text::Encoding enc = text::DetectEncoding(p.oldBytes);
  const std::size_t eol = p.oldBytes.find_first_of("\r\n", p.removal.begin);
  p.header = Q(aircraftcfg::TrimBlanks(text::Decode(
      std::string_view(p.oldBytes)
          .substr(p.removal.begin,
                  (eol == std::string::npos ? p.oldBytes.size() : eol) - p.removal.begin),
      enc)));
  for (const auto& s : aircraftcfg::ScanSections(p.oldBytes))
    if (s.lineStart == p.removal.begin && s.title) p.title = Q(text::Decode(*s.title, enc));
  const std::u16string value = text::Decode(p.removal.texture.value_or(std::string()), enc);
  const std::u16string name = aircraftcfg::TextureFolderName(value);
  // A value that names no folder of the aircraft's own names something else, which is never
  // removed.
  if (!aircraftcfg::IsOwnFolderName(name)) {
    p.strayTexture = Q(name);
    return p;
  }
  if (const auto folder =
          aircraftcfg::FindTextureFolder(NativePath(FolderOf(cfgPath)), NativePath(Q(value))))
    (p.removal.textureStillNamed ? p.keptFolder : p.textureFolder) = FromNativePath(*folder);
  if (!p.textureFolder.isEmpty())
    p.fallingBack = FallingBackTo(FolderOf(cfgPath), p.oldBytes, p.removal.begin,
                                  QFileInfo(p.textureFolder).fileName());
  return p;
}

Outcome RemoveTexture(const RemoveTexturePlan& plan, undo::UndoStore& store) {
  const QString command = QStringLiteral("Remove Texture");
  WriteLog(u"Executing Remove Texture %s of %s", {plan.header, plan.cfgPath});
  const auto now = ReadCfg(plan.cfgPath);
  if (!now || *now != plan.oldBytes)
    return Fail(command, QStringLiteral("%1 changed since it was shown. Nothing was removed.")
                             .arg(ShownPath(plan.cfgPath)));
  undo::UndoStep step;
  step.command = command;
  step.summary = QStringLiteral("%1 of %2").arg(plan.header, ShownPath(plan.cfgPath));
  const QByteArray after(plan.removal.after.data(), qsizetype(plan.removal.after.size()));
  step.files.push_back({plan.cfgPath,
                        QByteArray(plan.oldBytes.data(), qsizetype(plan.oldBytes.size())), true,
                        undo::Sha1(after)});
  if (auto refused = KeepStep(store, step, command, QStringLiteral("Nothing was removed.")))
    return *refused;
  if (!plan.textureFolder.isEmpty()) {
    QString why;
    const auto inTrash = undo::MoveToTrash(plan.textureFolder, &why);
    if (!inTrash) {
      store.Drop(step.id);
      return Fail(
          command,
          QStringLiteral("%1: %2. Nothing was removed.").arg(ShownPath(plan.textureFolder), why));
    }
    step.trashed.push_back({plan.textureFolder, *inTrash});
  }
  try {
    files::AtomicWriteFile(NativePath(plan.cfgPath), plan.removal.after, Unchanged(plan.oldBytes));
  } catch (const std::exception& e) {
    // Checked at the moment of the write: another writer may have changed it since it was shown.
    const QString failure =
        dynamic_cast<const files::ChangedError*>(&e)
            ? QStringLiteral("%1 changed since it was shown.").arg(ShownPath(plan.cfgPath))
            : QString::fromUtf8(e.what());
    QString why;
    for (const auto& t : step.trashed)
      if (!undo::RestoreFromTrash(t.inTrash, t.original, &why)) {
        // The file is as it was; the step stays, so that Undo Remove brings the folder back.
        try {
          store.Update(step);
        } catch (const std::exception&) {
        }
        return Fail(command,
                    failure + QStringLiteral(" The file is unchanged, but %1 could not be "
                                             "taken back from the trash (%2): it is at %3.")
                                  .arg(ShownPath(t.original), why, ShownPath(t.inTrash)));
      }
    store.Drop(step.id);
    return Fail(command, failure + QStringLiteral(" Nothing was removed."));
  }
  try {
    store.Update(step);
  } catch (const std::exception&) {
  }
  WriteLog(u"Removed %s of %s (%d headers renumbered)",
           {plan.header, plan.cfgPath, int(plan.removal.renumbered.size())});
  QString message = QStringLiteral("Removed %1 from %2.").arg(plan.header, ShownPath(plan.cfgPath));
  if (!plan.removal.renumbered.empty())
    message +=
        QStringLiteral(" %1 later sections were renumbered.").arg(plan.removal.renumbered.size());
  if (!plan.textureFolder.isEmpty()) {
    WriteLog(u"Moved %s to the trash", {plan.textureFolder});
    message += QStringLiteral(" %1 is in the trash.").arg(ShownPath(plan.textureFolder));
  } else if (!plan.strayTexture.isEmpty()) {
    message += QStringLiteral(" No folder went to the trash: %1 is no folder of the aircraft.")
                   .arg(plan.strayTexture);
  }
  return {true, message, false, step.id};
}

// ---- Install Aircraft

std::vector<AircraftOffer> AircraftOffers(const Package& package, const std::atomic<bool>* cancel) {
  std::map<std::string, std::string> cfgFolders;  // folder -> its aircraft.cfg (or sim.cfg), in folder order
  for (const PackageEntry& e : package.entries())
    if (!e.isDir && IsAircraftCfg(e.path)) cfgFolders.emplace(ParentFolder(e.path), e.path);
  // A folder with a sim.cfg and no aircraft.cfg is an aircraft folder as well.
  for (const PackageEntry& e : package.entries())
    if (!e.isDir && IsSimCfg(e.path)) cfgFolders.emplace(ParentFolder(e.path), e.path);
  std::vector<AircraftOffer> out;
  std::unordered_set<std::string> taken;
  for (const auto& [f, cfgPath] : cfgFolders) {
    if (cancel && cancel->load()) throw Refused("Cancelled. Nothing was installed.");
    // Outermost only: an aircraft folder inside another one is part of it.
    bool inner = taken.count(std::string()) > 0;
    for (std::size_t p = f.find('/'); !inner && p != std::string::npos; p = f.find('/', p + 1))
      inner = taken.count(f.substr(0, p)) > 0;
    if (inner) continue;
    taken.insert(f);
    if (out.size() == kMaxAircraft)
      throw Refused("\"" + package.path() + "\" holds more than " + Count(kMaxAircraft) +
                    " aircraft folders: more than any download has. Nothing was installed.");
    AircraftOffer o;
    o.folder = f;
    if (f.empty()) {
      QString base = QFileInfo(FromNativePath(package.path())).fileName();
      if (!package.isFolder()) {
        const qsizetype dot = base.indexOf(u'.');
        if (dot > 0) base = base.left(dot);
      }
      o.name = base;
    } else {
      o.name = LastPart(f);
    }
    if (const auto text = package.texts().find(cfgPath); text != package.texts().end()) {
      const auto found = FindSections(text->first, text->second, true);
      if (!found.empty() && found.front().title)
        o.title = Q(text::Decode(*found.front().title, found.front().encoding));
    }
    out.push_back(std::move(o));
  }
  if (out.empty())
    throw Refused("\"" + package.path() +
                  "\" holds no aircraft folder (a folder with an aircraft.cfg or a sim.cfg).");
  return out;
}

AircraftPlan PlanAircraft(const Package& package, const std::vector<AircraftOffer>& offers,
                          const QString& into) {
  AircraftPlan p;
  p.into = into.endsWith(u'/') ? into : into + u'/';
  QSet<QString> taken = FoldedNames(p.into);
  for (const AircraftOffer& o : offers) {
    AircraftPlan::Item item;
    item.offer = o;
    item.name = FreeName(o.name, taken, &item.renamed);
    taken.insert(item.name.toCaseFolded());
    item.size = package.SizeBelow(o.folder, &item.files);
    p.items.push_back(std::move(item));
  }
  return p;
}

Outcome InstallAircraft(const Package& package, const AircraftPlan& plan, undo::UndoStore& store,
                        const std::atomic<bool>* cancel) {
  const QString command = QStringLiteral("Install Aircraft");
  WriteLog(u"Install Aircraft from %s into %s", {FromNativePath(package.path()), plan.into});
  if (plan.items.empty()) return Fail(command, QStringLiteral("There is nothing to install."));
  const QSet<QString> taken = FoldedNames(plan.into);
  QSet<QString> names;
  std::vector<Package::Move> moves;
  undo::UndoStep step;
  step.command = command;
  QStringList shown;
  for (const AircraftPlan::Item& item : plan.items) {
    if (!IsPlainFolderName(item.name))
      return Fail(command, QStringLiteral("\"%1\" is no name for a folder.").arg(item.name));
    if (taken.contains(item.name.toCaseFolded()) || names.contains(item.name.toCaseFolded()))
      return Fail(command,
                  QStringLiteral("%1 exists already; it is never overwritten. Choose another name.")
                      .arg(ShownPath(plan.into + item.name)));
    names.insert(item.name.toCaseFolded());
    moves.push_back({item.offer.folder, NativePath(plan.into + item.name)});
    step.added.push_back({plan.into + item.name, {}});
    shown << item.name;
  }
  step.summary =
      QStringLiteral("%1 into %2").arg(shown.join(QStringLiteral(", ")), ShownPath(plan.into));
  if (auto refused = KeepStep(store, step, command, QStringLiteral("Nothing was installed.")))
    return *refused;
  try {
    package.Extract(moves, cancel);
  } catch (const Refused& e) {
    store.Drop(step.id);
    return Fail(command, QString::fromUtf8(e.what()));
  }
  for (auto& a : step.added) a.fingerprint = undo::FolderFingerprint(a.path);
  try {
    store.Update(step);
  } catch (const std::exception&) {
  }
  for (const AircraftPlan::Item& item : plan.items)
    WriteLog(u"Installed aircraft %s into %s", {item.name, plan.into});
  return {true,
          QStringLiteral("Installed %1 into %2.")
              .arg(shown.join(QStringLiteral(", ")), ShownPath(plan.into)),
          false, step.id};
}

// ---- Remove Aircraft

Outcome RemoveAircraft(const QString& aircraftFolder, undo::UndoStore& store) {
  const QString command = QStringLiteral("Remove Aircraft");
  QString folder = aircraftFolder;
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  WriteLog(u"Executing Remove Aircraft %s", {folder});
  if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
    return Fail(command, QStringLiteral("%1 is no folder.").arg(ShownPath(folder)));
  undo::UndoStep step;
  step.command = command;
  step.summary = ShownPath(folder);
  if (auto refused = KeepStep(store, step, command, QStringLiteral("Nothing was removed.")))
    return *refused;
  QString why;
  const auto inTrash = undo::MoveToTrash(folder, &why);
  if (!inTrash) {
    store.Drop(step.id);
    return Fail(command,
                QStringLiteral("%1: %2. Nothing was removed.").arg(ShownPath(folder), why));
  }
  step.trashed.push_back({folder, *inTrash});
  try {
    store.Update(step);
  } catch (const std::exception&) {
  }
  WriteLog(u"Moved %s to the trash", {folder});
  return {true, QStringLiteral("%1 is in the trash.").arg(ShownPath(folder)), false, step.id};
}

// ---- The catalogue

QString CfgOnDisk(const QString& fileName) {
  const std::string path = NativePath(fileName);
  if (files::IsFile(path)) return fileName;
  if (auto found = files::ResolveCaseInsensitive(path)) return FromNativePath(*found);
  return fileName;
}

TitleTaken CatalogueTitles(const Catalogue& catalogue) {
  return [&catalogue](const QString& title) {
    const QString wanted = title.trimmed();
    const auto words = search::QueryWords(wanted);
    if (words.empty()) return false;
    std::map<QString, std::unique_ptr<ini::IniFile>> files;
    for (const std::uint32_t entry : catalogue.Index.Match(words)) {
      const auto ref = catalogue.Index.At(entry);
      const TreeNode* node = catalogue.Variation(ref.sectionIndex, ref.variationIndex);
      if (!node) continue;
      const QString cfg = CfgOnDisk(Q(node->AttributeValue(u"FileName")));
      auto& ini = files[cfg];
      if (!ini) ini = std::make_unique<ini::IniFile>(NativePath(cfg));
      const std::string section =
          "fltsim." + Q(node->AttributeValue(u"FileGroupIndex")).toStdString();
      const QString found =
          Q(text::Decode(ini->ReadString(section, "title", ""), ini->encoding())).trimmed();
      if (found.compare(wanted, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
  };
}

QStringList AircraftParents(const Catalogue& catalogue) {
  QStringList first, rest;
  for (const QString& cfg : catalogue.AircraftFiles) {
    QString folder = FolderOf(cfg);
    folder.chop(1);
    const QString parent = FolderOf(folder);
    if (parent.isEmpty() || first.contains(parent) || rest.contains(parent)) continue;
    (parent.endsWith(QLatin1String("SimObjects/Airplanes/"), Qt::CaseInsensitive) ? first : rest)
        << parent;
  }
  return first + rest;
}

// ---- Undo

QString UndoCaption(const undo::UndoStore& store) {
  // Another command's step (Edit Selected) is that command's to undo.
  const auto command = store.LastCommand();
  if (!command) return {};
  if (command->startsWith(QLatin1String("Remove"))) return QStringLiteral("Undo Remove");
  if (command->startsWith(QLatin1String("Install"))) return QStringLiteral("Undo Install");
  return {};
}

Outcome UndoLast(undo::UndoStore& store, const QString& id) {
  // The step named, never another: one that cannot be read is refused, not passed for an older.
  const auto step = id.isEmpty() ? store.Peek() : store.Step(id);
  if (!step) return Fail(QStringLiteral("Undo"), QStringLiteral("There is nothing to undo."));
  WriteLog(u"Executing Undo %s %s", {step->command, step->summary});
  const undo::UndoResult r = store.Undo(step->id);
  if (!r.done) {
    Outcome out = Fail(QStringLiteral("Undo"), r.message);
    out.partly = r.partly;
    return out;
  }
  WriteLog(u"Undone %s %s", {step->command, step->summary});
  return {true, r.message, false, {}};
}

}  // namespace hb::install
