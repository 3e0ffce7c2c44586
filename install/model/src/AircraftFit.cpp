/*
 * Reads aircraft.cfg and texture.cfg bytes to tell whether a repaint suits an aircraft and which
 * variations lean on a texture folder. FitOf collects the download's sim= and model= and sets them
 * against those that SectionUses gathers from the aircraft. Its result feeds Warning for the
 * user's message and AircraftUsing, which looks through other files for variations with the same
 * values. Separately, FallingBackTo walks an aircraft's variations and asks FallbackFolders what
 * each one's texture.cfg names. Values and folder names are compared case-folded, while the
 * spelling found in the file or on disk is kept for display and for opening files.
 */
#include "install/AircraftFit.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include "aircraftcfg/CfgSections.h"
#include "aircraftcfg/Vocabulary.h"
#include "files/files.h"
#include "install/Install.h"
#include "install/Package.h"
#include "text/inilines.h"
#include "text/textcodec.h"

namespace hb::install {
namespace {

using ini::IniLine;

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(path.c_str()); }

// A texture.cfg is a few lines; anything near this is no texture.cfg.
constexpr std::uint64_t kTextureCfgLimit = 64 * 1024;

// Takes off one surrounding pair of quotes before decoding, then trims, so blanks inside the
// quotes go too: "B738 " with its quotes gives B738. A single quote character is too short to be a
// pair and stays.
QString Value(std::string_view raw, text::Encoding enc) {
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
  return QString::fromStdU16String(text::Decode(raw, enc)).trimmed();
}

// How the simulator matches a value to a file or folder name.
QString Key(const QString& value) { return value.trimmed().toCaseFolded(); }

using aircraftcfg::SameName;

// sim= and model= of each [fltsim.N] section with keys (the first section of a name).
struct Uses {
  QString title;
  std::optional<QString> sim, model;
};
// A header claims its name as soon as it is seen, before any key is known. So an empty [fltsim.0]
// followed by a second [fltsim.0] with keys yields nothing for that number.
std::vector<Uses> SectionUses(std::string_view bytes) {
  const text::Encoding enc = text::DetectEncoding(bytes);
  std::vector<Uses> out;
  QSet<QString> names;
  Uses cur;
  bool in = false, keys = false;
  // Ends the section being read and keeps it only if it had a key. Runs at each header and resets
  // the state, so keys below a repeated or foreign header are ignored until the next accepted one.
  auto close = [&] {
    if (in && keys) out.push_back(cur);
    in = keys = false;
    cur = {};
  };
  ini::ForEachLine(bytes, [&](const IniLine& l) {
    if (l.kind == IniLine::Kind::Section) {
      close();
      const std::string_view name = bytes.substr(l.nameOff, l.nameLen);
      const QString folded = QString::fromLatin1(name.data(), qsizetype(name.size())).toCaseFolded();
      if (aircraftcfg::FltsimNumber(name) < 0 || names.contains(folded)) return;
      names.insert(folded);
      in = true;
      return;
    }
    if (!in || l.kind != IniLine::Kind::Key) return;
    keys = true;
    const std::string_view key = bytes.substr(l.nameOff, l.nameLen);
    const std::string_view value = bytes.substr(l.valueOff, l.valueLen);
    // The first key of a name wins, even when its value is empty, because the optional is then
    // set.
    if (!cur.sim && SameName(key, "sim")) cur.sim = Value(value, enc);
    else if (!cur.model && SameName(key, "model")) cur.model = Value(value, enc);
    else if (cur.title.isNull() && SameName(key, "title")) cur.title = Value(value, enc);
  });
  // The last section has no header after it to close it.
  close();
  return out;
}

// Keeps the spelling met first: B738 followed by b738 leaves just B738 in the list.
void AddDistinct(QStringList& list, const QString& value) {
  for (const QString& v : list)
    if (Key(v) == Key(value)) return;
  list << value;
}

QString Quoted(const QString& v) { return u'"' + v + u'"'; }

}  // namespace

QString AircraftFit::Warning() const {
  QStringList parts;
  auto one = [&](const char* key, const std::optional<QString>& mine, const QStringList& theirs) {
    QStringList shown;
    for (const QString& v : theirs) shown << Quoted(v);
    // All three texts go into one arg call, so a %2 or %3 inside a value is not taken for a
    // placeholder.
    parts << QStringLiteral("The download's %1= is %2, the variations of this aircraft use %3.")
                 .arg(QLatin1String(key), Quoted(mine.value_or(QString())),
                      shown.join(QStringLiteral(", ")));
  };
  if (simDiffers) one("sim", sim, sims);
  if (modelDiffers) one("model", model, models);
  if (parts.isEmpty()) return {};
  return parts.join(u' ') + QStringLiteral(" It may be made for another aircraft.");
}

AircraftFit FitOf(const FoundSection& section, std::string_view cfgBytes) {
  AircraftFit fit;
  for (std::size_t i = 1; i < section.lines.size(); ++i) {
    const std::string_view line = section.lines[i];
    ini::ForEachLine(line, [&](const IniLine& l) {
      if (l.kind != IniLine::Kind::Key) return;
      const std::string_view key = line.substr(l.nameOff, l.nameLen);
      const std::string_view value = line.substr(l.valueOff, l.valueLen);
      if (!fit.sim && SameName(key, "sim")) fit.sim = Value(value, section.encoding);
      else if (!fit.model && SameName(key, "model")) fit.model = Value(value, section.encoding);
    });
  }
  QSet<QString> sims, models;
  for (const Uses& u : SectionUses(cfgBytes)) {
    if (u.sim) {
      AddDistinct(fit.sims, *u.sim);
      sims.insert(Key(*u.sim));
    }
    // A variation without model= counts as the empty value, while one without sim= adds nothing to
    // the sims.
    const QString model = u.model.value_or(QString());
    AddDistinct(fit.models, model);
    models.insert(Key(model));
  }
  // Nothing to compare with: an aircraft without variations, or none naming a sim.
  fit.simDiffers = fit.sim && !sims.isEmpty() && !sims.contains(Key(*fit.sim));
  // With variations using the base model and B738, a download's b738 fits and its winglets
  // differs. A download without model= never differs here.
  fit.modelDiffers = fit.model && !models.isEmpty() && !models.contains(Key(*fit.model));
  return fit;
}

std::vector<AircraftUse> AircraftUsing(const QStringList& cfgFiles, const AircraftFit& fit,
                                       const QString& except, const std::atomic<bool>* cancel,
                                       std::size_t limit) {
  std::vector<AircraftUse> out;
  // With neither value given, the tests below would let every variation through.
  if (!fit.sim && !fit.model) return out;
  // Starting the set with the excepted file leaves it out by the same test that drops files listed
  // twice.
  QSet<QString> seen{CfgOnDisk(except).toCaseFolded()};
  for (const QString& listed : cfgFiles) {
    if (out.size() >= limit || (cancel && cancel->load())) break;
    const QString cfg = CfgOnDisk(listed);
    if (seen.contains(cfg.toCaseFolded())) continue;
    seen.insert(cfg.toCaseFolded());
    const auto bytes = files::ReadFile(Native(cfg));
    if (!bytes) continue;
    AircraftUse use{cfg, {}, 0};
    for (const Uses& u : SectionUses(*bytes)) {
      // A variation has to match every value the download gives, not just the differing one. A
      // missing sim= never matches, but a missing model= matches an empty one.
      if (fit.sim && (!u.sim || Key(*u.sim) != Key(*fit.sim))) continue;
      if (fit.model && Key(u.model.value_or(QString())) != Key(*fit.model)) continue;
      if (use.variations++ == 0) use.title = u.title;
    }
    if (use.variations > 0) out.push_back(std::move(use));
  }
  return out;
}

QStringList FallbackFolders(std::string_view textureCfg, const QString& aircraftFolder,
                            const QString& own, bool* anyEntry) {
  QStringList out;
  if (anyEntry) *anyEntry = false;
  const text::Encoding enc = text::DetectEncoding(textureCfg);
  // The trailing slash makes the prefix test below stop at a whole folder name: C:/Sim/B738/ is no
  // prefix of C:/Sim/B738X/texture.
  QString root = QDir::cleanPath(QDir::fromNativeSeparators(aircraftFolder));
  if (!root.endsWith(u'/')) root += u'/';
  bool inFltsim = false;
  ini::ForEachLine(textureCfg, [&](const IniLine& l) {
    if (l.kind == IniLine::Kind::Section) {
      inFltsim = SameName(textureCfg.substr(l.nameOff, l.nameLen), "fltsim");
      return;
    }
    if (!inFltsim || l.kind != IniLine::Kind::Key) return;
    const std::string key = aircraftcfg::FoldedName(textureCfg.substr(l.nameOff, l.nameLen));
    if (!key.starts_with("fallback.")) return;
    // Set before the value is looked at, so an empty entry or one leading outside the aircraft
    // still counts as an entry.
    if (anyEntry) *anyEntry = true;
    const QString value = Value(textureCfg.substr(l.valueOff, l.valueLen), enc).replace(u'\\', u'/');
    if (value.isEmpty()) return;
    QString name;
    if (value.startsWith(u'/') || (value.size() >= 3 && value[1] == u':' && value[2] == u'/')) {
      const QString path = QDir::cleanPath(value);
      if (!path.startsWith(root, Qt::CaseInsensitive)) return;
      name = path.mid(root.size());
    } else {
      // Walked part by part from the texture folder itself; above the aircraft folder it
      // names something that is not the aircraft's.
      QStringList at{own};
      // From texture.X, "../texture" empties the list and then leaves texture, which is accepted.
      // "../../Other/texture" meets the second ".." with the list empty and is dropped, and
      // "../texture/night" ends with two parts and is dropped below.
      for (const QString& part : value.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u'.') continue;
        if (part == QLatin1String("..")) {
          if (at.isEmpty()) return;
          at.removeLast();
        } else {
          at << part;
        }
      }
      if (at.size() != 1) return;
      name = at.front();
    }
    if (name.isEmpty() || name.contains(u'/')) return;
    out << name;
  });
  return out;
}

// skipHeader is the byte offset of a header line in cfgBytes, compared with each section's
// lineStart, so it has to come from these same bytes.
QStringList FallingBackTo(const QString& aircraftFolder, const std::string& cfgBytes,
                          std::size_t skipHeader, const QString& folder) {
  QStringList out;
  const text::Encoding enc = text::DetectEncoding(cfgBytes);
  const QString target = folder.toCaseFolded();
  const bool base = target == QLatin1String("texture");
  QString root = aircraftFolder;
  if (!root.endsWith(u'/')) root += u'/';
  // The aircraft folder's entries by their folded names (the simulator ignores case).
  QHash<QString, QString> entries;
  // Maps the folded name to the one on disk, so a texture= spelled in another case still opens its
  // folder where the file system minds case.
  for (const files::DirEntry& e : files::ListDirectory(Native(root)))
    if (e.isDir) entries.insert(FromNative(e.name).toCaseFolded(), FromNative(e.name));
  // Variations sharing a texture folder share the answer, so its texture.cfg is read once.
  QHash<QString, bool> leans;  // by folded folder name: it falls back to `folder`
  QSet<QString> names;
  for (const aircraftcfg::CfgSection& s : aircraftcfg::ScanSections(cfgBytes)) {
    const std::string_view name = s.Name(cfgBytes);
    const QString folded = QString::fromLatin1(name.data(), qsizetype(name.size())).toCaseFolded();
    if (aircraftcfg::FltsimNumber(name) < 0 || names.contains(folded)) continue;
    names.insert(folded);
    if (s.keyCount == 0 || s.lineStart == skipHeader) continue;
    const std::u16string ownName =
        aircraftcfg::TextureFolderName(text::Decode(s.texture.value_or(std::string()), enc));
    const QString own = QString::fromStdU16String(ownName);
    const QString ownKey = own.toCaseFolded();
    // A variation that uses the folder itself does not fall back to it, and a texture= that is no
    // plain folder name of the aircraft has no texture.cfg to look up here.
    if (!aircraftcfg::IsOwnFolderName(ownName) || ownKey == target) continue;
    auto it = leans.find(ownKey);
    if (it == leans.end()) {
      bool any = false;
      QStringList named;
      const QString onDisk = entries.value(ownKey, own);
      for (const files::DirEntry& e : files::ListDirectory(Native(root + onDisk))) {
        if (e.isDir || aircraftcfg::FoldedName(e.name) != "texture.cfg") continue;
        if (const auto text = files::ReadFile(Native(root + onDisk + u'/' + FromNative(e.name)),
                                              kTextureCfgLimit))
          named = FallbackFolders(*text, root, onDisk, &any);
        else
          any = true;  // unreadable: what it names is unknown, so it claims nothing
        break;
      }
      // When the target is the base folder, having no texture.cfg or one without fallback entries
      // counts as leaning on it. One entry naming another folder sets any, and then just an entry
      // naming texture itself makes a hit.
      bool hit = base && !any;
      for (const QString& n : named) hit = hit || n.toCaseFolded() == target;
      it = leans.insert(ownKey, hit);
    }
    if (!*it) continue;
    const QString title = s.title ? QString::fromStdU16String(text::Decode(*s.title, enc)) : QString();
    out << QStringLiteral("\"%1\" ([%2])").arg(title, QString::fromLatin1(name.data(), qsizetype(name.size())));
  }
  return out;
}

}  // namespace hb::install
