/*
 * Turns the followed simulator's settings and its lists into the folders a build searches, and
 * into the choices a user can tick. FollowedOf loads the record and WriteFollowed stores it;
 * FoldersToSearch and OffersFor read it together with a ListReport, and ApplyTicks puts the edited
 * offers back into it. The record holds only departures from the lists' own verdict, so a folder
 * in neither tick list follows its active flag. Folders are compared through Key and
 * detail::PathKey, while the spelling from the lists is what gets returned and stored.
 */
#include "simulators/FollowedSimulator.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <string>

#include "ListFiles.h"
#include "text/inifile.h"
#include "common/SettingsText.h"

namespace hb::simulators {
namespace {


constexpr const char* kSection = "Simulator";

// A folder however it is spelled (a trailing '/', a link): canonical where it exists.
QString Key(const QString& folder) {
  // canonicalFilePath is empty for a folder that does not exist; the cleaned path stands in, so
  // ticks of a folder that is gone can still be matched by spelling.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// The keys of a list of folders, for lookups in constant time.
QSet<QString> Keys(const QStringList& list) {
  QSet<QString> keys;
  keys.reserve(list.size());
  for (const QString& f : list) keys.insert(detail::PathKey(Key(f)));
  return keys;
}

// The user's ticks as sets: a list of thousands of folders is looked up once per folder.
struct TickSets {
  QSet<QString> unticked, ticked;
  explicit TickSets(const FollowedSimulator& f) : unticked(Keys(f.unticked)), ticked(Keys(f.ticked)) {}
  // Only one set is consulted, chosen by the active flag: an active folder found only in ticked is
  // still taken, and an inactive one found only in unticked stays out.
  bool Ticked(const ListedFolder& folder, const QString& key) const {
    return folder.active ? !unticked.contains(key) : ticked.contains(key);
  }
};

// Whether canonical is one of taken or lies below one: its own path and each folder above it
// looked up, so the cost follows the depth, not the number taken.
bool InsideAny(const QSet<QString>& taken, const QString& canonical) {
  QString at = canonical;
  for (;;) {
    if (taken.contains(detail::PathKey(at))) return true;
    const QString up = QFileInfo(at).path();
    // The root is its own parent and a bare relative name has the parent "."; without these stops
    // the loop would not end.
    if (up == at || up.isEmpty() || up == u".") return false;
    at = up;
  }
}

QStringList ReadList(const ini::IniFile& settings, const char* name) {
  QStringList list;
  // A missing or negative count gives an empty list, and a large one reads no more than
  // kFolderLimit entries, so a damaged settings file cannot keep the loop running.
  const int count = settings.ReadInteger(kSection, std::string(name) + "Count", 0);
  for (int i = 0; i < count && i < kFolderLimit; ++i)
    list << ReadSettingText(settings, kSection, std::string(name) + std::to_string(i));
  return list;
}

void WriteList(ini::IniFile& settings, const char* name, const QStringList& list,
               text::Encoding encoding) {
  settings.WriteInteger(kSection, std::string(name) + "Count", int(list.size()));
  for (int i = 0; i < list.size(); ++i)
    WriteSettingText(settings, kSection, std::string(name) + std::to_string(i), list[i], encoding);
}

}  // namespace

FollowedSimulator FollowedOf(const ini::IniFile& settings) {
  FollowedSimulator f;
  f.name = ReadSettingText(settings, kSection, "Name");
  f.folder = ReadSettingText(settings, kSection, "Folder");
  f.prefix = ReadSettingText(settings, kSection, "WinePrefix");
#ifndef Q_OS_WIN
  // A hand-written section without a prefix: the one the detection looks in first.
  if (f.prefix.isEmpty() && !f.folder.isEmpty()) f.prefix = winereg::DefaultPrefix();
#endif
  // The default depends on the folder, which must therefore be read before this.
  f.include = settings.ReadBool(kSection, "IncludeOwnFolders", !f.folder.isEmpty());
  f.unticked = ReadList(settings, "Off");
  f.ticked = ReadList(settings, "On");
  return f;
}

void WriteFollowed(ini::IniFile& settings, const FollowedSimulator& f) {
  // One encoding is chosen from all the texts together, so every entry of the section is written
  // with the same one.
  const text::Encoding encoding = SettingsEncodingFor(
      settings, QStringList{f.name, f.folder, f.prefix} + f.unticked + f.ticked);
  WriteSettingText(settings, kSection, "Name", f.name, encoding);
  WriteSettingText(settings, kSection, "Folder", f.folder, encoding);
  WriteSettingText(settings, kSection, "WinePrefix", f.prefix, encoding);
  settings.WriteBool(kSection, "IncludeOwnFolders", f.include);
  WriteList(settings, "Off", f.unticked, encoding);
  WriteList(settings, "On", f.ticked, encoding);
}

// Builds both tick sets for a single answer, resolving every stored folder on disk; a loop over
// many folders should keep one TickSets, as FoldersToSearch does.
bool Ticked(const FollowedSimulator& followed, const ListedFolder& folder) {
  return TickSets(followed).Ticked(folder, detail::PathKey(Key(folder.folder)));
}

SearchList FoldersToSearch(const FollowedSimulator& followed, const QStringList& userFolders,
                           const RegistrySnapshot* registry) {
  // Tested before ListsOf, so that no list is read when no simulator is followed.
  if (!followed.Follows()) return {};
  return FoldersToSearch(followed, ListsOf(followed.AsSimulator(), registry), userFolders);
}

SearchList FoldersToSearch(const FollowedSimulator& followed, const ListReport& lists,
                           const QStringList& userFolders) {
  SearchList result;
  if (!followed.Follows()) return result;
  result.lines << QStringLiteral("(S) Simulator %1 in %2").arg(followed.name, followed.folder);
  result.lines << lists.lines;
  result.listed = lists.folders;
  QSet<QString> taken;  // canonical: the user's folders, then each folder taken
  for (const QString& folder : userFolders) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A user folder that does not exist has no canonical path and covers nothing.
    if (!canonical.isEmpty()) taken.insert(detail::PathKey(canonical));
  }
  const TickSets ticks(followed);
  for (const ListedFolder& listed : lists.folders) {
    // The tick is tested before the disk, so a folder the user left out is logged as left out even
    // when it is also missing.
    if (!ticks.Ticked(listed, detail::PathKey(Key(listed.folder)))) {
      result.lines
          << (listed.active
                  ? QStringLiteral("(S) (-) Left out %1").arg(listed.folder)
                  : QStringLiteral("(S) (-) Inactive %1 (%2)").arg(listed.folder, listed.why));
      continue;
    }
    const QString canonical = QFileInfo(listed.folder).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir()) {
      result.lines << QStringLiteral("(S) (-) Missing %1").arg(listed.folder);
      continue;
    }
    // Looks upward only, so list order counts: after /p/A, /p/A/B is skipped as already searched,
    // but if /p/A/B comes first both are taken.
    if (InsideAny(taken, canonical)) {
      result.lines << QStringLiteral("(S) (-) Already searched %1").arg(listed.folder);
      continue;
    }
    taken.insert(detail::PathKey(canonical));
    result.folders << listed.folder;
  }
  return result;
}

std::vector<Offer> OffersFor(const FollowedSimulator& followed, const ListReport& lists,
                             const QStringList& userFolders) {
  std::vector<Offer> offers;
  QSet<QString> users;
  for (const QString& folder : userFolders) users.insert(detail::PathKey(Key(folder)));
  QSet<QString> offered;
  const TickSets ticks(followed);
  for (const ListedFolder& listed : lists.folders) {
    const QString key = detail::PathKey(Key(listed.folder));
    // The first listing of a folder makes its offer; later ones, in whatever spelling, are
    // dropped.
    if (offered.contains(key) || InsideAny(users, key)) continue;
    offered.insert(key);
    Offer offer{listed, {}, ticks.Ticked(listed, key)};
    const QString file = QFileInfo(listed.listFile).fileName();
    offer.origin =
        listed.title.isEmpty() ? file : listed.title + QStringLiteral(" (") + file + u')';
    if (!listed.active) offer.origin += QStringLiteral(" - inactive: ") + listed.why;
    offers.push_back(std::move(offer));
  }
  return offers;
}

QString FollowedSummary(const QString& simulator, int folders) {
  if (simulator.isEmpty()) return {};
  // Both values go into one arg call, so a "%2" inside the simulator's name is not taken for the
  // placeholder.
  return QStringLiteral("The catalogue follows the aircraft folders of %1: its lists added %2.")
      .arg(simulator,
           folders == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(folders));
}

void ApplyTicks(FollowedSimulator& followed, const std::vector<Offer>& offers) {
  QSet<QString> offered;
  for (const Offer& offer : offers) offered.insert(detail::PathKey(Key(offer.listed.folder)));
  auto isOffered = [&](const QString& f) { return offered.contains(detail::PathKey(Key(f))); };
  // Old entries of the offered folders go first, then only departures are added again. Unticking
  // an active folder puts it in unticked once, however often this runs; ticking it again leaves it
  // in neither list.
  followed.unticked.removeIf(isOffered);
  followed.ticked.removeIf(isOffered);
  for (const Offer& offer : offers) {
    if (offer.listed.active && !offer.ticked) followed.unticked << offer.listed.folder;
    if (!offer.listed.active && offer.ticked) followed.ticked << offer.listed.folder;
  }
}

}  // namespace hb::simulators
