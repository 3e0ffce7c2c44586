/*
 * Plans and carries out the installing and removing of texture variations and whole aircraft, and
 * undoes the last such step. The work is split in two: a plan reads the aircraft.cfg or the
 * package and works out names, numbers and new bytes without writing, and an install or remove
 * then takes that plan and changes the disk. Texture plans carry the file bytes they were made
 * from, and the command refuses when the file no longer holds them. Each command saves an undo
 * step before it touches the disk, drops it when everything was taken back, and updates it with
 * what really happened once done. Planning reports failure by throwing Refused or through the
 * plan's refusal text, while commands answer with an Outcome.
 */
#include "install/Install.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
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
  // A path without a slash is returned whole, and one that ends in a slash gives an empty name, so
  // callers pass folders without the trailing '/'.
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
  // Counting starts at 2 because the plain name counts as the first. With texture.klm and
  // texture.klm_2 taken, Texture.KLM becomes Texture.KLM_3: the comparison folds case, while the
  // result keeps the spelling it was given.
  for (int n = 2;; ++n) {
    const QString candidate = name + QStringLiteral("_%1").arg(n);
    if (!taken.contains(candidate.toCaseFolded())) return candidate;
  }
}

std::optional<std::string> ReadCfg(const QString& path) {
  return files::ReadFile(NativePath(path));
}

// Every refusal of a command goes through here, so the log holds the reason the user sees. The
// Outcome carries no step id, since a refused command leaves nothing for the user to undo through
// it.
Outcome Fail(const QString& command, const QString& message) {
  WriteLog(u"%s refused: %s", {command, message});
  return {false, message, false, {}};
}

// Keeps the step before anything on disk changes; a failure is the command's refusal.
std::optional<Outcome> KeepStep(undo::UndoStore& store, undo::UndoStep& step,
                                const QString& command, const QString& nothingDone) {
  // The step is passed by reference because callers go on using it: they drop it by its id when
  // the work fails and update it when the work succeeds. A nullopt means the step is kept and the
  // command may begin to change the disk.
  try {
    store.Save(step);
  } catch (const std::exception& e) {
    return Fail(command, QStringLiteral("The undo step cannot be kept (%1). %2")
                             .arg(QString::fromUtf8(e.what()), nothingDone));
  }
  return std::nullopt;
}

// Errors are swallowed on purpose: this runs while another failure is being reported, and a
// cleanup that fails must not replace that message or throw out of the handler.
void RemoveTree(const QString& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(NativePath(path)), ec);
}

// A write's check: the file still holds the bytes the plan was made from.
files::WriteCheck Unchanged(const std::string& bytes) {
  // The bytes are captured by reference, so the string must outlive the returned check. A file
  // that has vanished arrives as nullopt and counts as changed.
  return [&bytes](const std::optional<std::string>& now) { return now && *now == bytes; };
}

// Blocks read from one download, and the pairings of its folders and blocks offered: far above
// any real repaint (an AI package's aircraft.cfg holds a few hundred), and low enough that a
// hostile readme cannot keep the program busy.
constexpr std::size_t kMaxSections = 10000;
constexpr std::size_t kMaxOffers = 20000;
// Aircraft folders of one download: an add-on pack holds a few dozen.
constexpr std::size_t kMaxAircraft = 1000;

// Groups the digits for messages in English whatever the system's locale, so 10000 reads as
// 10,000.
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
  // For "Pack/b747/aircraft.cfg" this gives "Pack/b747". A file at the top of the package gives an
  // empty string, which the code below uses as the name of the package's own root.
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

bool IsPlainFolderName(const QString& name) {
  // The name passes only when CheckedEntryName returns it unchanged. A name the check would alter
  // is refused rather than quietly corrected, because the folder would otherwise be made under
  // another name than the one shown.
  std::string why;
  const auto checked = CheckedEntryName(name.toStdString(), &why);
  return checked && !checked->empty() && checked->find('/') == std::string::npos &&
         *checked == name.toStdString();
}

// ---- Install Texture

QString TextureOffer::Label() const {
  QString label = LastPart(folder);
  // Returns before the section is looked at, since a sectionless offer has only its folder filled
  // in.
  if (sectionless) return label + QStringLiteral(" (no section: a copy of the selected variation's)");
  if (section.title)
    label += QStringLiteral(": ") + Q(text::Decode(*section.title, section.encoding));
  return label + QStringLiteral(" (") + Utf8(section.file) + u')';
}

namespace {
std::vector<TextureOffer> Offers(const Package& package, const std::atomic<bool>* cancel,
                                 bool sectionless);
}

// Refuses a package that has texture folders but no section.
std::vector<TextureOffer> TextureOffers(const Package& package, const std::atomic<bool>* cancel) {
  return Offers(package, cancel, false);
}

// Differs from TextureOffers in one case only: a package with texture folders and no section gives
// one sectionless offer per folder instead of a refusal.
std::vector<TextureOffer> RepaintOffers(const Package& package, const std::atomic<bool>* cancel) {
  return Offers(package, cancel, true);
}

namespace {
std::vector<TextureOffer> Offers(const Package& package, const std::atomic<bool>* cancel,
                                 bool sectionless) {
  // Cancelling is an exception like the refusals, so it leaves the nested loops below directly.
  // Planning offers writes nothing, so there is nothing to take back.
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
  // In a .cfg or .ini a section runs to the next header. In any other text, such as a readme,
  // FindSections ends the block at the first line that is neither key nor comment, so that prose
  // or a blank line after a pasted block does not become part of it.
  for (const auto& [file, text] : package.texts()) {
    checkCancel();
    const std::string name = aircraftcfg::FoldedName(files::FileNamePart(file));
    const bool whole = name.ends_with(".cfg") || name.ends_with(".ini");
    for (FoundSection& s : FindSections(file, text, whole)) sections.push_back(std::move(s));
    if (sections.size() > kMaxSections)
      throw Refused("\"" + package.path() + "\" holds more than " + Count(kMaxSections) +
                    " [fltsim.x] sections: more than any repaint has. Nothing was installed.");
  }
  // A text that was too large to read matters only when no other text gave a section. The message
  // names the first such text and both limits, so the user learns why the package looks empty of
  // sections.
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
  // Here copyOf stays unset by this function. It has to name the installed variation to copy
  // before a plan is made from the offer, because PlanCopy reads the source section's number from
  // it.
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
  // Each text may have its own encoding, so the value is decoded, trimmed and turned into folded
  // UTF-8 before it serves as a key. Sections without a texture key stay out of the index and are
  // offered later to folders no section names.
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
    // The eight characters cut off are "texture.", because a section's texture= value holds only
    // what follows them: the folder texture.KLM looks for the key "klm".
    const auto it =
        byTexture.find(aircraftcfg::FoldedName(LastPart(folders[f]).toStdString().substr(8)));
    if (it == byTexture.end()) {
      ++unusedFolders;
      continue;
    }
    // One folder can have several sections, and two folders of the same name in different places
    // of the package both get the same ones. A section is marked used as soon as one folder takes
    // it.
    pairs[f] = it->second;
    for (std::size_t s : it->second) sectionUsed[s] = true;
  }
  // A folder no section names takes the sections that name no folder (a readme's block often
  // says texture=XXX).
  std::vector<std::size_t> unusedSections;
  // This also catches sections whose texture= names a folder the package does not hold, not just
  // those with no texture key.
  for (std::size_t s = 0; s < sections.size(); ++s)
    if (!sectionUsed[s]) unusedSections.push_back(s);
  // Each unnamed folder is paired with each unused section, so the number grows as a product: 3
  // such folders and 4 such sections make 12, plus the pairs found by name. It is counted before
  // any section is copied into an offer, so a huge product costs no memory.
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
      // In the first pass this skips folders without sections of their own, in the second those
      // that have some, so each folder is handled in exactly one pass.
      if (pairs[f].empty() == named) continue;
      const std::vector<std::size_t>& mine = named ? pairs[f] : unusedSections;
      // One offer per distinct block: the same block in two texts is one choice.
      std::unordered_set<std::string> seen;
      for (std::size_t s : mine) {
        // The lines hold no line ends, so joining them with '\n' gives two blocks the same key
        // only when all their lines are equal. The set is made anew for each folder, so the same
        // block can still be offered once for each of several folders.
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
  // The source is looked up in oldBytes and the result goes into base, and the two must not be
  // swapped: copyOf counts as the file on disk does, while in base a renumbering or an earlier
  // download may have given that section another number.
  const CopiedSection c =
      CopySection(p.oldBytes, p.offer.copyOf, p.number, texture, p.title.toStdU16String());
  if (!c.found) {
    p.refusal = QStringLiteral("The file holds no [fltsim.%1] section the simulator reads to copy.")
                    .arg(p.offer.copyOf);
    return;
  }
  // A set field means CopySection stopped before building the block, so there is neither a preview
  // nor new bytes to show. The character it could not encode is named so the user can find it.
  if (!c.field.empty()) {
    p.refusal = QStringLiteral(
                    "The file is %1, which cannot hold \"%2\" of the field \"%3\". "
                    "Edit the field, or save the file as UTF-8 first.")
                    .arg(QLatin1StringView(text::EncodingName(t.encoding)), Q(c.missing), Utf8(c.field));
    return;
  }
  QStringList shown;
  for (const std::string& line : c.lines) shown << Q(text::Decode(line, t.encoding));
  p.sectionText = shown.join(u'\n');
  // The target must have been made by Inspect on these same base bytes, because insertAt is an
  // offset into them.
  p.newBytes = InsertBlock(base, t, c.block);
  if (t.numberTaken)
    p.refusal = QStringLiteral(
                    "[fltsim.%1] stands in the file already, without keys: the simulator would "
                    "never read the new section.")
                    .arg(p.number);
}
}  // namespace

namespace {

// The section of the file the download's folder (first) or title matches; sections whose
// texture= names a path rather than a folder of the aircraft are never updated.
std::optional<TexturePlan::Installed> FindInstalled(const std::string& bytes, text::Encoding enc,
                                                    const QString& folder, const QString& title) {
  // A title match is only remembered while the search goes on, so a folder match wins even when it
  // stands later. If [fltsim.0] has the title and [fltsim.3] the folder, the answer is 3. Among
  // title matches the first one stays.
  std::optional<TexturePlan::Installed> byTitle;
  std::unordered_set<std::string> seen;
  for (const auto& s : aircraftcfg::ScanSections(bytes)) {
    // The name is noted before the number and keys are tested, so a first header without keys
    // hides a later section of the same name. RemoveSection and UpdateSection in CfgEdit.cpp
    // choose the same way, and a number returned here must mean the same section to them.
    if (!seen.insert(aircraftcfg::FoldedName(std::string(s.Name(bytes)))).second) continue;
    bool canonical = false;
    const long long n = aircraftcfg::FltsimNumber(s.Name(bytes), &canonical);
    if (n < 0 || !canonical || s.keyCount == 0) continue;
    const QString f = Q(aircraftcfg::TextureFolderName(text::Decode(s.texture.value_or(std::string()), enc)));
    if (!aircraftcfg::IsOwnFolderName(f.toStdU16String())) continue;
    const QString t = s.title ? Q(text::Decode(*s.title, enc)).trimmed() : QString();
    if (f.compare(folder, Qt::CaseInsensitive) == 0) return TexturePlan::Installed{int(n), f, t, true};
    // An empty title never matches, otherwise a download without a title would be paired with the
    // first installed section that has none.
    if (!byTitle && !title.trimmed().isEmpty() &&
        t.compare(title.trimmed(), Qt::CaseInsensitive) == 0)
      byTitle = TexturePlan::Installed{int(n), f, t, false};
  }
  return byTitle;
}

// Files and folders below a texture folder: far more than any repaint holds.
constexpr std::size_t kMaxFolderEntries = 100000;

struct FolderListing {
  QStringList files, folders;  // relative, '/'-separated
};
// Throws Refused past the bound or on anything that is no plain file or folder (a link would
// make the update read or write outside the folder).
FolderListing ListBelow(const QString& folder) {
  FolderListing out;
  // Hidden and system files are listed too, because whatever is not listed here is not copied into
  // the updated folder and would go to the trash with the old one.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  std::size_t count = 0;
  while (it.hasNext()) {
    it.next();
    if (++count > kMaxFolderEntries)
      throw Refused(NativePath(ShownPath(folder)) + " holds more than " + Count(kMaxFolderEntries) +
                    " files: it is no texture folder to update.");
    const QFileInfo info = it.fileInfo();
    // The cut assumes that folder has no trailing '/', which FolderOnDisk sees to. With one, the
    // first letter of each relative path would be lost.
    const QString rel = info.filePath().mid(folder.size() + 1);
    if (info.isSymLink() || info.isJunction() || !(info.isDir() || info.isFile()))
      throw Refused(NativePath(ShownPath(info.filePath())) +
                    " is no plain file: the folder cannot be updated. Install a copy instead.");
    (info.isDir() ? out.folders : out.files) << rel;
  }
  return out;
}

// The folder a section's texture= names, as spelled on disk; empty when there is none.
QString FolderOnDisk(const QString& cfgPath, const QString& name) {
  // The spelling from the file is tried as it stands first, then again with letter case ignored,
  // since the cfg may say texture.KLM where the disk has Texture.klm. The result is the spelling
  // on disk, so the updated folder is put back under its old name.
  std::string folder = NativePath(FolderOf(cfgPath) + name);
  if (!files::IsFolder(folder)) {
    const auto found = files::ResolveCaseInsensitive(folder + "/");
    if (!found) return {};
    folder = *found;
  }
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return files::IsFolder(folder) ? FromNativePath(folder) : QString();
}

// The download's files below its folder, relative.
QStringList PackageFiles(const Package& package, const std::string& folder) {
  QStringList out;
  // The slash in the prefix keeps texture.a from taking the files of texture.ab. An empty folder
  // stands for the whole package and needs no prefix.
  const std::string prefix = folder.empty() ? std::string() : folder + '/';
  for (const PackageEntry& e : package.entries())
    if (!e.isDir && e.path.starts_with(prefix)) out << Utf8(e.path.substr(prefix.size()));
  return out;
}

// Which files an update adds, replaces and leaves in the folder (letter case ignored).
void CompareFiles(const QStringList& download, const QStringList& installed, TexturePlan& p) {
  // With a.dds and b.dds installed and a download of A.dds and c.dds, A.dds is a replacement,
  // c.dds an addition and b.dds is left. The spelling shown is that of the list the file came
  // from.
  QSet<QString> mine;
  for (const QString& f : installed) mine.insert(f.toCaseFolded());
  QSet<QString> theirs;
  for (const QString& f : download) {
    theirs.insert(f.toCaseFolded());
    (mine.contains(f.toCaseFolded()) ? p.filesReplaced : p.filesAdded) << f;
  }
  for (const QString& f : installed)
    if (!theirs.contains(f.toCaseFolded())) p.filesLeft << f;
}

// The inverse of naming a folder: texture.KLM gives KLM, and a plain texture folder gives an empty
// value.
std::u16string TextureValue(const QString& folderName) {
  return folderName.size() > 8 ? folderName.mid(8).toStdU16String() : std::u16string();
}

// The file's bytes with one plan's section added (under the number the bytes give) or updated,
// on bytes that may differ from the plan's own (a download before it left out); the number in
// *number. Nullopt when it cannot be.
std::optional<std::string> ApplyPlan(const std::string& bytes, const TexturePlan& p,
                                     const std::optional<QString>& title, int* number) {
  // The target is worked out afresh because the offsets and the next free number in the plan hold
  // only for the plan's own base. An update keeps the planned number, which names a section that
  // exists, while an addition takes whatever number is free now.
  const Target t = Inspect(bytes);
  const std::optional<std::u16string> newTitle =
      title ? std::optional<std::u16string>(title->toStdU16String()) : std::nullopt;
  *number = p.update ? p.number : t.number;
  if (p.offer.sectionless) {
    // The copy's source is numbered as in the file the plan read, before any renumber.
    if (t.numberTaken) return std::nullopt;
    // The number written is the new one, while copyOf and oldBytes belong together and stay as
    // planned.
    const CopiedSection c = CopySection(p.oldBytes, p.offer.copyOf, *number,
                                        TextureValue(p.folderName), p.title.toStdU16String());
    if (!c.found || !c.field.empty()) return std::nullopt;
    return InsertBlock(bytes, t, c.block);
  }
  // Rendering is repeated rather than taken from the plan, since the header number may differ now.
  // A title of nullopt leaves the section's own title line as the download has it.
  const Rendered r = Render(p.offer.section, t, *number, TextureValue(p.folderName), newTitle);
  if (!r.field.empty()) return std::nullopt;
  if (p.update) {
    // The texture key is kept as the file has it, because an update puts the files into the
    // installed folder, whatever the download's folder is called. The entries of this list are
    // compared with folded key names and so must be lower case.
    const SectionUpdate u = UpdateSection(bytes, *number, t, r, {"texture"});
    if (!u.found) return std::nullopt;
    return u.after;
  }
  if (t.numberTaken) return std::nullopt;
  return Insert(bytes, t, r);
}

// Two byte strings come in: fileBytes is the file as it is on disk, kept for the check before the
// write, and base is the text the new section goes into, which in a batch already holds the
// sections of earlier downloads. Numbers, offsets and the search for an installed variation refer
// to base, except for a sectionless offer's source. Any refusal is set in the plan instead of
// thrown, so that one bad download does not stop a batch.
TexturePlan PlanOn(const Package& package, const TextureOffer& offer, const QString& cfgPath,
                   const std::string& fileBytes, std::string base, const QSet<QString>& alsoTaken,
                   const TitleTaken& titleTaken, bool renumberFirst,
                   const std::optional<QString>& title, bool update, bool removeLeft) {
  TexturePlan p;
  p.cfgPath = cfgPath;
  p.offer = offer;
  p.oldBytes = fileBytes;
  if (text::HasUtf16Bom(p.oldBytes)) {
    // The program reads and writes aircraft.cfg as 8-bit text only; 8-bit lines appended to a
    // UTF-16 file would corrupt it.
    p.refusal = QStringLiteral(
        "The file is saved as UTF-16 (\"Unicode\"), which the program does not write. Save it "
        "as ANSI or UTF-8 in a text editor first.");
    return p;
  }
  Target t = Inspect(base);
  // A renumbering that was asked for but would change nothing is recorded as not done, so the
  // install later has none to repeat.
  p.renumberFirst = renumberFirst && t.gap;
  if (p.renumberFirst) {
    // Renumbering changes the text, so the target is read again afterwards. The old one would hold
    // a stale number and an insert offset that can point into the middle of a line.
    p.renumber = check::PlanRenumber(base, 1);
    base = check::ApplyRenumber(base, p.renumber);
    t = Inspect(base);
  }
  p.target = t;
  p.number = t.number;
  p.offeredName = LastPart(offer.folder);
  p.title =
      title ? *title
            : offer.sectionless
                ? QString()  // the folder's name, below
                : (offer.section.title ? Q(text::Decode(*offer.section.title, offer.section.encoding))
                                       : QString());
  // A download without a section takes a copy of another variation's: nothing in it says
  // which installed one it would replace, so it is always installed as a new one.
  if (!offer.sectionless) p.installed = FindInstalled(base, t.encoding, p.offeredName, p.title);
  // An update that was asked for without a matching installed variation silently becomes a new
  // installation, so callers must read p.update rather than their own request.
  p.update = update && p.installed;
  p.removeLeft = p.update && removeLeft;

  if (p.update) {
    p.folderName = p.installed->folder;
    p.number = p.installed->number;
  } else {
    // The folder's name: the package's, or _2, _3 ... when the aircraft folder has one of that
    // name or a section names one.
    QSet<QString> taken = FoldedNames(FolderOf(cfgPath));
    // A folder that a section names is taken even when it is missing on disk. Otherwise the new
    // files would suddenly supply that older variation as well.
    for (const std::string& v : t.textures)
      taken.insert(Q(aircraftcfg::TextureFolderName(text::Decode(v, t.encoding))).toCaseFolded());
    // These are the folders promised to earlier downloads of the same batch, which are not on disk
    // yet and so do not show up in the listing.
    taken.unite(alsoTaken);
    bool renamed = false;
    p.folderName = FreeName(p.offeredName, taken, &renamed);
  }
  // Set only after the folder's name is final, so a copy that had to become texture.KLM_2 is
  // titled KLM_2 and does not get the title of the one already there.
  if (offer.sectionless && !title) p.title = QString::fromStdU16String(TextureValue(p.folderName));
  p.size = package.SizeBelow(offer.folder, &p.files);
  // Updating the variation of that title keeps it once in the catalogue.
  p.titleTaken = titleTaken && !p.title.trimmed().isEmpty() &&
                 !(p.update && p.title.trimmed().compare(p.installed->title, Qt::CaseInsensitive) == 0) &&
                 titleTaken(p.title.trimmed());

  if (offer.sectionless) {
    PlanCopy(p, base, t, TextureValue(p.folderName));
    return p;
  }
  const std::optional<std::u16string> newTitle =
      title ? std::optional<std::u16string>(title->toStdU16String()) : std::nullopt;
  // The lines come back in the encoding of the file, not of the download, and end the moment one
  // line holds a character the file cannot take. In that case r.field names the key and r.lines is
  // empty.
  const Rendered r = Render(offer.section, t, p.number, TextureValue(p.folderName), newTitle);
  if (!r.field.empty()) {
    p.refusal =
        QStringLiteral(
            "The file is %1, which cannot hold \"%2\" of the field \"%3\". "
            "Edit the field, or save the file as UTF-8 first.")
            .arg(QLatin1StringView(text::EncodingName(t.encoding)), Q(r.missing), Utf8(r.field));
    return p;
  }
  if (p.update) {
    const SectionUpdate u = UpdateSection(base, p.number, t, r, {"texture"});
    p.newBytes = u.after;
    for (const std::string& k : u.changed) p.keysChanged << Utf8(k);
    for (const std::string& k : u.added) p.keysAdded << Utf8(k);
    // The section as it will stand: its own lines in the updated file.
    const Removal at = RemoveSection(p.newBytes, p.number);
    if (at.found)
      p.sectionText = Q(text::Decode(std::string_view(p.newBytes).substr(at.begin, at.ownEnd - at.begin),
                                     t.encoding))
                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                          .replace(u'\r', u'\n');
    while (p.sectionText.endsWith(u'\n')) p.sectionText.chop(1);
    // An unreadable or unsuitable folder makes the plan a refusal with that reason, because
    // ListBelow throws. A folder that is missing altogether is no error: all the download's files
    // then count as added.
    try {
      const QString onDisk = FolderOnDisk(cfgPath, p.folderName);
      CompareFiles(PackageFiles(package, offer.folder),
                   onDisk.isEmpty() ? QStringList() : ListBelow(onDisk).files, p);
    } catch (const Refused& e) {
      p.refusal = QString::fromUtf8(e.what());
    }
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

QString PackageName(const Package& package) {
  return QFileInfo(FromNativePath(package.path())).fileName();
}

// What one item of an install put on disk, for the step and for taking it back.
struct Placed {
  QString folder;            // the folder now in place
  std::optional<undo::TrashedPath> old;  // an update: the folder it replaced, in the trash
};

void TakeBack(const Placed& placed) {
  // The new folder has to go first, because after an update the old one returns to the very same
  // path.
  RemoveTree(placed.folder);
  if (placed.old) undo::RestoreFromTrash(placed.old->inTrash, placed.old->original);
}

// Puts one plan's folder in place; throws Refused (nothing of it left on disk).
Placed PlaceFolder(const Package& package, const TexturePlan& plan,
                   const std::atomic<bool>* cancel) {
  const QString parent = FolderOf(plan.cfgPath);
  const QString onDisk = plan.update ? FolderOnDisk(plan.cfgPath, plan.folderName) : QString();
  // This covers new installs and also an update whose folder is gone from disk. The latter is
  // unpacked under the name the section gives and has no old folder to bring back.
  if (onDisk.isEmpty()) {
    const QString folder = parent + plan.folderName;
    // The name was free when the plan was made, but a folder may have appeared since. The test
    // ignores case, as an exact one would miss Texture.KLM beside texture.klm.
    if (FoldedNames(parent).contains(plan.folderName.toCaseFolded()))
      throw Refused(NativePath(ShownPath(folder)) + " exists already.");
    package.Extract({{plan.offer.folder, NativePath(folder)}}, cancel);
    return {folder, std::nullopt};
  }
  // An update: the download is unpacked beside the folder, the files it keeps are copied in,
  // and only then does the folder go to the trash, whole, for Undo to bring back.
  // A staging name of its own (numbers far from those the unpacking takes for its own).
  static std::atomic<unsigned> counter{1u << 31};
  QString staged;
  // The counter is shared by all calls in the process, so two updates running at once get
  // different names. The loop also passes over a folder that an interrupted run left behind.
  do {
    staged = parent + FromNativePath(files::OwnedName(files::kStagingMark, counter++));
  } while (QFileInfo::exists(staged));
  package.Extract({{plan.offer.folder, NativePath(staged)}}, cancel);
  // Until the old folder is moved, the staged copy is the only thing on disk to clear away, so
  // removing it restores the state before the update.
  auto fail = [&](const std::string& why) {
    RemoveTree(staged);
    throw Refused(why);
  };
  try {
    if (!plan.removeLeft) {
      // Listed again: a file put in the folder since the preview stays too.
      const FolderListing now = ListBelow(onDisk);
      QSet<QString> theirs;
      for (const QString& f : PackageFiles(package, plan.offer.folder)) theirs.insert(f.toCaseFolded());
      // Folders are made first and on their own, so that an empty one survives the update as well.
      for (const QString& d : now.folders) QDir().mkpath(staged + u'/' + d);
      for (const QString& f : now.files) {
        // Where both have a file, the download's stays, and names differing only in case count as
        // the same file.
        if (theirs.contains(f.toCaseFolded())) continue;
        if (cancel && cancel->load()) fail("Cancelled. Nothing was installed.");
        const QString to = staged + u'/' + f;
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::copy does not overwrite an existing file but fails, so a clash ends the update
        // here while the installed folder is still untouched.
        if (!files::WriteAllowed(NativePath(to)) || !QFile::copy(onDisk + u'/' + f, to))
          fail(NativePath(ShownPath(onDisk + u'/' + f)) +
               " cannot be kept in the updated folder. Nothing was installed.");
      }
    }
  } catch (const std::exception& e) {
    fail(e.what());
  }
  QString why;
  // From here to the rename the aircraft has no folder of this name, so everything that is slow or
  // likely to fail was done before. The staged folder lies in the same parent, which makes the
  // last step a rename and not a copy.
  const auto inTrash = undo::MoveToTrash(onDisk, &why);
  if (!inTrash) fail(NativePath(ShownPath(onDisk)) + ": " + why.toStdString() + ".");
  if (!QDir().rename(staged, onDisk)) {
    // The old folder is brought back before the refusal, so the section in the file still finds
    // its textures.
    undo::RestoreFromTrash(*inTrash, onDisk);
    fail(NativePath(ShownPath(onDisk)) + " cannot be put in place. Nothing was installed.");
  }
  return {onDisk, undo::TrashedPath{onDisk, *inTrash}};
}

QString DoneText(const TexturePlan& plan, int number) {
  if (plan.update)
    return QStringLiteral("[fltsim.%1] updated (%2: %3 added, %4 replaced, %5 %6)")
        .arg(number)
        .arg(plan.folderName)
        .arg(plan.filesAdded.size())
        .arg(plan.filesReplaced.size())
        .arg(plan.filesLeft.size())
        .arg(plan.removeLeft ? QStringLiteral("gone to the trash with the old folder")
                             : QStringLiteral("kept"));
  return QStringLiteral("%1 as [fltsim.%2]").arg(plan.folderName).arg(number);
}

}  // namespace

TexturePlan PlanTexture(const Package& package, const TextureOffer& offer, const QString& cfgPath,
                        const TitleTaken& titleTaken, bool renumberFirst,
                        const std::optional<QString>& title, bool update, bool removeLeft) {
  // The same bytes serve as the file and as the base, since a single download has none before it.
  const auto bytes = ReadCfg(cfgPath);
  if (!bytes) throw Refused("\"" + NativePath(ShownPath(cfgPath)) + "\" cannot be read.");
  TexturePlan p = PlanOn(package, offer, cfgPath, *bytes, *bytes, {}, titleTaken, renumberFirst,
                         title, update, removeLeft);
  // Kept apart from p.title, which is also filled when nobody edited it. InstallTextures hands
  // this value to ApplyPlan, and nullopt there means that the download's own title line stands.
  if (title) p.titleEdited = title;
  return p;
}

std::vector<TexturePlan> PlanTextures(const std::vector<BatchChoice>& choices,
                                      const QString& cfgPath, const TitleTaken& titleTaken,
                                      bool renumberFirst) {
  const auto bytes = ReadCfg(cfgPath);
  if (!bytes) throw Refused("\"" + NativePath(ShownPath(cfgPath)) + "\" cannot be read.");
  std::vector<TexturePlan> plans;
  // Each accepted plan is made on the result of the one before. When the file's next free number
  // is 5, three downloads get 5, 6 and 7. A refused one leaves base as it is, so its number goes
  // to the next.
  std::string base = *bytes;
  QSet<QString> taken;
  std::set<int> updated;
  bool first = true;
  for (const BatchChoice& c : choices) {
    // The renumbering is asked for only until a plan has been accepted, because base contains it
    // from then on. A batch leaves titles unedited and keeps the files that a download does not
    // replace.
    TexturePlan p = PlanOn(*c.package, c.offer, cfgPath, *bytes, base, taken, titleTaken,
                           first && renumberFirst, std::nullopt, c.update, false);
    // Two downloads may match the same installed variation. The second would overwrite the first
    // one's values and folder, so it is refused and base stays with the first.
    if (p.refusal.isEmpty() && p.update && !updated.insert(p.number).second)
      p.refusal = QStringLiteral("Another download of these updates [fltsim.%1] already.")
                      .arg(p.number);
    if (p.refusal.isEmpty()) {
      first = false;
      base = p.newBytes;
      // The name is stored folded, as FreeName looks names up in that form.
      taken.insert(p.folderName.toCaseFolded());
    }
    plans.push_back(std::move(p));
  }
  return plans;
}

Outcome InstallTexture(const Package& package, const TexturePlan& plan, undo::UndoStore& store,
                       const std::atomic<bool>* cancel) {
  return InstallTextures({&package}, {plan}, store, cancel);
}

Outcome InstallTextures(const std::vector<const Package*>& packages,
                        const std::vector<TexturePlan>& plans, undo::UndoStore& store,
                        const std::atomic<bool>* cancel) {
  const QString command = QStringLiteral("Install Texture");
  // The two lists are parallel: packages[i] is the download that plans[i] was made from.
  if (plans.empty() || plans.size() != packages.size())
    return Fail(command, QStringLiteral("There is nothing to install."));
  const bool single = plans.size() == 1;
  // The file and its old bytes are taken from the first plan, so all the plans must be for one
  // file and come from one reading of it. The old bytes stay a reference into plans.
  const QString cfg = plans.front().cfgPath;
  const std::string& oldBytes = plans.front().oldBytes;
  for (const Package* package : packages)
    WriteLog(u"Install Texture from %s into %s", {FromNativePath(package->path()), cfg});
  if (single && !plans.front().refusal.isEmpty()) return Fail(command, plans.front().refusal);
  // A first look that avoids unpacking for nothing. The check that decides is made again at the
  // write.
  const auto now = ReadCfg(cfg);
  if (!now || *now != oldBytes)
    return Fail(command, QStringLiteral("%1 changed since the preview. Nothing was installed.")
                             .arg(ShownPath(cfg)));
  QStringList notInstalled;  // "name: why"
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (plans[i].refusal.isEmpty())
      todo.push_back(i);
    else
      notInstalled << QStringLiteral("%1: %2").arg(PackageName(*packages[i]), plans[i].refusal);
  }
  if (todo.empty())
    return Fail(command, QStringLiteral("Nothing was installed. %1").arg(notInstalled.join(u' ')));

  undo::UndoStep step;
  step.command = command;
  QStringList planned;
  for (std::size_t i : todo) planned << DoneText(plans[i], plans[i].number);
  step.summary = QStringLiteral("%1 in %2").arg(planned.join(QStringLiteral(", ")), ShownPath(cfg));
  // The plans build on one another, so the last accepted one's bytes contain all the sections.
  // Their hash is what the file should have afterwards, and it is replaced below if some item
  // drops out.
  step.files.push_back(
      {cfg, QByteArray(oldBytes.data(), qsizetype(oldBytes.size())), true,
       undo::Sha1(QByteArray(plans[todo.back()].newBytes.data(),
                             qsizetype(plans[todo.back()].newBytes.size())))});
  // The folders are named in the step before they exist and without a fingerprint, so that the
  // step already knows them if the program stops midway.
  for (std::size_t i : todo)
    step.added.push_back({FolderOf(cfg) + plans[i].folderName, {}});
  if (auto refused = KeepStep(store, step, command, QStringLiteral("Nothing was installed.")))
    return *refused;

  std::vector<std::pair<std::size_t, Placed>> placed;
  for (std::size_t i : todo) {
    try {
      placed.emplace_back(i, PlaceFolder(*packages[i], plans[i], cancel));
    } catch (const Refused& e) {
      // A single install or a cancelled batch ends as a whole: the folders go in reverse order of
      // placing, then the step is dropped. Otherwise only the failed download is left out and the
      // rest goes on.
      if (single || (cancel && cancel->load())) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) TakeBack(it->second);
        store.Drop(step.id);
        QString why = QString::fromUtf8(e.what());
        // Some refusals end with this sentence already, and this keeps it from being said twice.
        if (!why.endsWith(QLatin1String("nothing was installed."), Qt::CaseInsensitive))
          why += QStringLiteral(" Nothing was installed.");
        return Fail(command, single ? why : QStringLiteral("Cancelled. Nothing was installed."));
      }
      notInstalled << QStringLiteral("%1: %2").arg(PackageName(*packages[i]), QString::fromUtf8(e.what()));
    }
  }
  if (placed.empty()) {
    store.Drop(step.id);
    return Fail(command, QStringLiteral("Nothing was installed. %1").arg(notInstalled.join(u' ')));
  }
  // The file as the items that went in make it: the same as the preview's when all did.
  std::string bytes = oldBytes;
  // The first plan has this list even when it was refused for a character or a taken number,
  // because PlanOn works out the renumbering before it looks for those. It must be applied before
  // any section, as the other plans were made on the renumbered text.
  if (plans.front().renumberFirst) bytes = check::ApplyRenumber(bytes, plans.front().renumber);
  QStringList done;
  std::vector<int> numbers;
  for (const auto& [i, where] : placed) {
    int number = 0;
    // The number can differ from the preview: of three downloads planned as 5, 6 and 7, the third
    // becomes 6 when the second could not be unpacked. Messages and the step therefore use this
    // number and not the planned one.
    const auto next = ApplyPlan(bytes, plans[i], plans[i].titleEdited, &number);
    if (!next) {  // cannot happen for a plan made on these bytes; left out all the same
      TakeBack(where);
      notInstalled << QStringLiteral("%1: its section cannot be written.").arg(PackageName(*packages[i]));
      continue;
    }
    bytes = *next;
    numbers.push_back(number);
    done << DoneText(plans[i], number);
  }
  // Used only while the cfg file is still the old one. The folders are placed before the file is
  // written so that no section ever names a folder that is not there yet.
  auto takeBackAll = [&] {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) TakeBack(it->second);
    store.Drop(step.id);
  };
  try {
    // The preview's bytes must still stand when the file is replaced, not only when the
    // install began: another install or program may have written it meanwhile.
    files::AtomicWriteFile(NativePath(cfg), bytes, Unchanged(oldBytes));
  } catch (const files::ChangedError&) {
    takeBackAll();
    return Fail(command, QStringLiteral("%1 changed since the preview. Nothing was installed.")
                             .arg(ShownPath(cfg)));
  } catch (const std::exception& e) {
    takeBackAll();
    return Fail(command, QString::fromUtf8(e.what()) + QStringLiteral(" Nothing was installed."));
  }
  // The step now describes what was really done: the hash of the written bytes, the folders in
  // place with their fingerprints and, for updates, where the old folders lie in the trash.
  step.files.front().after = undo::Sha1(QByteArray(bytes.data(), qsizetype(bytes.size())));
  step.added.clear();
  for (const auto& [i, where] : placed) {
    step.added.push_back({where.folder, undo::FolderFingerprint(where.folder)});
    if (where.old) step.trashed.push_back(*where.old);
  }
  step.summary = QStringLiteral("%1 in %2").arg(done.join(QStringLiteral(", ")), ShownPath(cfg));
  try {
    store.Update(step);
  } catch (const std::exception&) {
    // The install stands; only its undo is lost.
  }
  for (const QString& d : done) WriteLog(u"Installed texture %s in %s", {d, cfg});
  QString message;
  if (single && !plans.front().update)
    message = QStringLiteral("Installed %1 as [fltsim.%2] in %3.")
                  .arg(plans.front().folderName)
                  .arg(numbers.front())
                  .arg(ShownPath(cfg));
  else if (single)
    message = QStringLiteral("%1 in %2.").arg(done.front(), ShownPath(cfg));
  else
    message = QStringLiteral("Installed %1 downloads in %2: %3.")
                  .arg(done.size())
                  .arg(ShownPath(cfg), done.join(QStringLiteral(", ")));
  // Reasons for downloads left out are added to a message of success, since the others did go in.
  if (!notInstalled.isEmpty())
    message += QStringLiteral("\n\nNot installed: %1").arg(notInstalled.join(u'\n'));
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
  // The removal is worked out completely here, including the bytes of the file afterwards, so that
  // RemoveTexture writes just what the preview showed.
  p.removal = RemoveSection(p.oldBytes, number);
  if (!p.removal.found)
    throw Refused("\"" + NativePath(ShownPath(cfgPath)) + "\" holds no [fltsim." +
                  std::to_string(number) + "] section the simulator reads.");
  const text::Encoding enc = text::DetectEncoding(p.oldBytes);
  // Takes the header line up to its first CR or LF. A header that ends the file without a line end
  // runs to the last byte.
  const std::size_t eol = p.oldBytes.find_first_of("\r\n", p.removal.begin);
  p.header = Q(aircraftcfg::TrimBlanks(text::Decode(
      std::string_view(p.oldBytes)
          .substr(p.removal.begin,
                  (eol == std::string::npos ? p.oldBytes.size() : eol) - p.removal.begin),
      enc)));
  // The removal gives only offsets and the texture value, so the title is found by matching the
  // line start. A match by number could hit a duplicate header of the same name.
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
  // Two sections may share one folder. If another numbered section with keys still names it after
  // the cut, it is reported as kept, and RemoveTexture moves only what stands in textureFolder.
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
  // The plan's offsets and new bytes hold for the shown text only, so any difference refuses the
  // command before a step is kept or a folder moved.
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
    // The folder goes before the file is written. If it cannot be moved, for instance because it
    // is in use, nothing has changed yet and the step can simply be dropped.
    const auto inTrash = undo::MoveToTrash(plan.textureFolder, &why);
    if (!inTrash) {
      store.Drop(step.id);
      return Fail(
          command,
          QStringLiteral("%1: %2. Nothing was removed.").arg(ShownPath(plan.textureFolder), why));
    }
    // Remembered at once, because the handler below restores exactly what is listed here.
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
    // With no folder moved the loop has nothing to do. When a restore fails, the step must not be
    // dropped, as it is then the record of where the folder lies.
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
  // The removal is complete at this point, so a failure to update the step does not turn it into a
  // refusal.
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
  // The map is sorted by folder, so an outer folder comes before those inside it: "Pack" before
  // "Pack/b747". The test for inner folders relies on that order. Since emplace keeps an existing
  // entry, a sim.cfg in the second loop cannot displace an aircraft.cfg of the same folder.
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
    // Tries each parent in turn: for "Pack/b747/Extras" first "Pack", then "Pack/b747". If the
    // package's root is itself an aircraft, the empty name is taken and everything else counts as
    // inner.
    for (std::size_t p = f.find('/'); !inner && p != std::string::npos; p = f.find('/', p + 1))
      inner = taken.count(f.substr(0, p)) > 0;
    if (inner) continue;
    taken.insert(f);
    // Tested before the offer is added, so exactly 1000 aircraft pass and the next one is refused.
    if (out.size() == kMaxAircraft)
      throw Refused("\"" + package.path() + "\" holds more than " + Count(kMaxAircraft) +
                    " aircraft folders: more than any download has. Nothing was installed.");
    AircraftOffer o;
    o.folder = f;
    // The root has no folder name, so the package's own name is used. For an archive it is cut at
    // the first dot, so b747.v2.zip becomes b747, while a name that begins with a dot is left
    // whole. A folder's name keeps its dots.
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
    // The title is a help for choosing only: when the cfg is not among the texts read, or its
    // first section has no title, the offer simply goes without one.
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
    // Two aircraft of one package can have the same last folder name. Adding each chosen name
    // makes the second b747 a b747_2.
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
  // The folder is listed again here, since the names in the plan may have been edited and the disk
  // may have changed since it was made. The separate set of names catches two items of the plan
  // that would land in the same folder.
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
    // The moves are gathered and passed to one Extract call, so all the aircraft go in or are
    // refused together.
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
  // Fingerprints can be taken only now that the files exist. The step saved earlier had them
  // empty.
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
  // A link is refused along with anything that is no folder. Trailing slashes are stripped first
  // so that the path names the link itself and not what it points to.
  if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
    return Fail(command, QStringLiteral("%1 is no folder.").arg(ShownPath(folder)));
  undo::UndoStep step;
  step.command = command;
  step.summary = ShownPath(folder);
  // The step is saved before it knows the place in the trash. That is added after the move, and if
  // the move fails the step is dropped.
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
  // When nothing is found, the name comes back as given, so callers have to be ready for a file
  // that does not exist.
  return fileName;
}

TitleTaken CatalogueTitles(const Catalogue& catalogue) {
  // The catalogue is captured by reference and has to outlive the returned function.
  return [&catalogue](const QString& title) {
    const QString wanted = title.trimmed();
    const auto words = search::QueryWords(wanted);
    // Without a word to search for there is no way to narrow the entries, so such a title counts
    // as free.
    if (words.empty()) return false;
    // Lives for one call: each file is parsed at most once per question, however many of its
    // variations match, and the next question reads the disk again.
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
      // The index only finds candidates that share the words. The title itself is read from the
      // file, so an entry matches only if the whole title there is equal, with outer blanks and
      // letter case ignored.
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
    // FolderOf keeps the trailing '/', so without this cut the second call would return the same
    // folder. For ".../Airplanes/b747/aircraft.cfg" the parent found is ".../Airplanes/".
    folder.chop(1);
    const QString parent = FolderOf(folder);
    if (parent.isEmpty() || first.contains(parent) || rest.contains(parent)) continue;
    (parent.endsWith(QLatin1String("SimObjects/Airplanes/"), Qt::CaseInsensitive) ? first : rest)
        << parent;
  }
  // The simulator's usual Airplanes folders come first and the others after them, each group in
  // the order of the catalogue.
  return first + rest;
}

// ---- Undo

QString UndoCaption(const undo::UndoStore& store) {
  // Another command's step (Edit Selected) is that command's to undo.
  const auto command = store.LastCommand();
  if (!command) return {};
  // The caption depends on how the commands above are named: a new command must begin with Remove
  // or Install to be offered here.
  if (command->startsWith(QLatin1String("Remove"))) return QStringLiteral("Undo Remove");
  if (command->startsWith(QLatin1String("Install"))) return QStringLiteral("Undo Install");
  return {};
}

Outcome UndoLast(undo::UndoStore& store, const QString& id) {
  // The step named, never another: one that cannot be read is refused, not passed for an older.
  const auto step = id.isEmpty() ? store.Peek() : store.Step(id);
  if (!step) return Fail(QStringLiteral("Undo"), QStringLiteral("There is nothing to undo."));
  WriteLog(u"Executing Undo %s %s", {step->command, step->summary});
  // The step is undone by the id just read and not as "the last one", so what the log names is
  // what gets undone even if another step is saved in between.
  const undo::UndoResult r = store.Undo(step->id);
  if (!r.done) {
    Outcome out = Fail(QStringLiteral("Undo"), r.message);
    // An undo can stop halfway, and this is the one place where a refusal from this code reports
    // that something was changed nevertheless.
    out.partly = r.partly;
    return out;
  }
  WriteLog(u"Undone %s %s", {step->command, step->summary});
  return {true, r.message, false, {}};
}

}  // namespace hb::install
