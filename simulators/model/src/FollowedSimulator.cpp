#include "simulators/FollowedSimulator.h"

#include <QDir>
#include <QFileInfo>
#include <string>

#include "ListFiles.h"
#include "text/inifile.h"
#include "options/SettingsText.h"

namespace hb::simulators {
namespace {

using detail::SamePath;
using detail::Within;

constexpr const char* kSection = "Simulator";

// A folder however it is spelled (a trailing '/', a link): canonical where it exists.
QString Key(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool Listed(const QStringList& list, const QString& folder) {
  const QString key = Key(folder);
  for (const QString& f : list)
    if (SamePath(Key(f), key)) return true;
  return false;
}

QStringList ReadList(const ini::IniFile& settings, const char* name) {
  QStringList list;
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
  f.include = settings.ReadBool(kSection, "IncludeOwnFolders", !f.folder.isEmpty());
  f.unticked = ReadList(settings, "Off");
  f.ticked = ReadList(settings, "On");
  return f;
}

void WriteFollowed(ini::IniFile& settings, const FollowedSimulator& f) {
  const text::Encoding encoding = SettingsEncodingFor(
      settings, QStringList{f.name, f.folder, f.prefix} + f.unticked + f.ticked);
  WriteSettingText(settings, kSection, "Name", f.name, encoding);
  WriteSettingText(settings, kSection, "Folder", f.folder, encoding);
  WriteSettingText(settings, kSection, "WinePrefix", f.prefix, encoding);
  settings.WriteBool(kSection, "IncludeOwnFolders", f.include);
  WriteList(settings, "Off", f.unticked, encoding);
  WriteList(settings, "On", f.ticked, encoding);
}

bool Ticked(const FollowedSimulator& followed, const ListedFolder& folder) {
  return folder.active ? !Listed(followed.unticked, folder.folder)
                       : Listed(followed.ticked, folder.folder);
}

SearchList FoldersToSearch(const FollowedSimulator& followed, const QStringList& userFolders) {
  if (!followed.Follows()) return {};
  return FoldersToSearch(followed, ListsOf(followed.AsSimulator()), userFolders);
}

SearchList FoldersToSearch(const FollowedSimulator& followed, const ListReport& lists,
                           const QStringList& userFolders) {
  SearchList result;
  if (!followed.Follows()) return result;
  result.lines << QStringLiteral("(S) Simulator %1 in %2").arg(followed.name, followed.folder);
  result.lines << lists.lines;
  result.listed = lists.folders;
  QStringList taken;  // canonical: the user's folders, then each folder taken
  for (const QString& folder : userFolders) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty()) taken << canonical;
  }
  for (const ListedFolder& listed : lists.folders) {
    if (!Ticked(followed, listed)) {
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
    bool inside = false;
    for (const QString& outer : taken) inside = inside || Within(canonical, outer);
    if (inside) {
      result.lines << QStringLiteral("(S) (-) Already searched %1").arg(listed.folder);
      continue;
    }
    taken << canonical;
    result.folders << listed.folder;
  }
  return result;
}

std::vector<Offer> OffersFor(const FollowedSimulator& followed, const ListReport& lists,
                             const QStringList& userFolders) {
  std::vector<Offer> offers;
  QStringList users;
  for (const QString& folder : userFolders) users << Key(folder);
  QStringList offered;
  for (const ListedFolder& listed : lists.folders) {
    const QString key = Key(listed.folder);
    bool skip = Listed(offered, key);
    for (const QString& user : users) skip = skip || Within(key, user);
    if (skip) continue;
    offered << key;
    Offer offer{listed, {}, Ticked(followed, listed)};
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
  return QStringLiteral("The catalogue follows the aircraft folders of %1: its lists added %2.")
      .arg(simulator,
           folders == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(folders));
}

void ApplyTicks(FollowedSimulator& followed, const std::vector<Offer>& offers) {
  for (const Offer& offer : offers) {
    const QString key = Key(offer.listed.folder);
    followed.unticked.removeIf([&](const QString& f) { return SamePath(Key(f), key); });
    followed.ticked.removeIf([&](const QString& f) { return SamePath(Key(f), key); });
    if (offer.listed.active && !offer.ticked) followed.unticked << offer.listed.folder;
    if (!offer.listed.active && offer.ticked) followed.ticked << offer.listed.folder;
  }
}

}  // namespace hb::simulators
