// The history over the undo store: the steps to redo (a second store beside it, of the inverse
// steps), what the History lists, and the steps dropped for room.
//
// An undo keeps, before it writes, the bytes each file holds; once done, the inverse step goes
// to the redo store: those bytes as its old bytes, the SHA-1 of what the undo put back as what
// it wrote, the folders the undo moved to the trash as trashed, the folders it took back as
// added. A redo is the undo of that inverse step, so it refuses on the same checks; its own
// inverse goes back to the steps to undo.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "files/files.h"
#include "undo/UndoStore.h"

namespace hb::undo {
namespace {

constexpr qint64 kDroppedLimit = 1 << 20;
constexpr int kDroppedKept = 20;

QString DroppedFile(const QString& folder) { return folder + QStringLiteral(".dropped.json"); }

std::optional<QByteArray> ReadBytes(const QString& path) {
  const auto bytes = files::ReadFile(QFile::encodeName(path).toStdString());
  if (!bytes) return std::nullopt;
  return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

std::vector<std::optional<QByteArray>> CurrentBytes(const UndoStep& step) {
  std::vector<std::optional<QByteArray>> now;
  now.reserve(step.files.size());
  for (const FileChange& f : step.files) now.push_back(ReadBytes(f.path));
  return now;
}

// What undoes the undo of step: `found` is what its files held before that undo.
UndoStep Inverse(const UndoStep& step, std::vector<std::optional<QByteArray>>& found,
                 const std::vector<TrashedPath>& movedToTrash) {
  UndoStep inv;
  inv.command = step.command;
  inv.summary = step.summary;
  for (std::size_t i = 0; i < step.files.size(); ++i) {
    const QString& path = step.files[i].path;
    const auto back = ReadBytes(path);
    FileChange c;
    c.path = path;
    c.existed = bool(found[i]);
    if (found[i]) c.before = std::move(*found[i]);
    if (back) c.after = Sha1(*back);
    inv.files.push_back(std::move(c));
  }
  for (const TrashedPath& t : step.trashed)
    inv.added.push_back({t.original, FolderFingerprint(t.original)});
  inv.trashed = movedToTrash;
  return inv;
}

QString ForRedo(QString message) {
  message.replace(QLatin1String("cannot be undone"), QLatin1String("cannot be redone"));
  message.replace(QLatin1String("was not undone"), QLatin1String("was not redone"));
  message.replace(QLatin1String("Undo can be tried again."), QLatin1String("Redo can be tried again."));
  if (message.startsWith(QLatin1String("Undone: "))) message.replace(0, 6, QStringLiteral("Redone"));
  return message;
}

std::uint64_t FolderBytes(const QString& folder) {
  std::uint64_t size = 0;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) size += std::uint64_t(info.size());
  return size;
}

QDateTime TimeOfId(const QString& id) {
  QDateTime t = QDateTime::fromString(id.left(18), QStringLiteral("yyyyMMdd-HHmmsszzz"));
  t.setTimeSpec(Qt::UTC);
  return t;
}

QJsonArray ReadDropped(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > kDroppedLimit) return {};
  return QJsonDocument::fromJson(f.readAll()).array();
}

}  // namespace

UndoResult UndoStore::Undo(const UndoStep& step) {
  auto found = CurrentBytes(step);
  std::vector<TrashedPath> moved;
  UndoResult r = Apply(step, &moved);
  if (!r.done) return r;
  r.movedToTrash = moved;
  UndoStep inv = Inverse(step, found, moved);
  UndoStore redo(RedoFolder(), bounds_);
  redo.isRedo_ = true;
  try {
    redo.Save(inv);
    redo.Update(inv);
  } catch (const files::WriteError&) {
    // Undone all the same; there is just nothing to redo.
  }
  return r;
}

std::optional<UndoStep> UndoStore::NextRedo() const {
  if (isRedo_) return std::nullopt;
  UndoStore redo(RedoFolder(), bounds_);
  return redo.Peek();
}

UndoResult UndoStore::Redo() {
  UndoStore redo(RedoFolder(), bounds_);
  redo.isRedo_ = true;
  const auto step = redo.Last();
  if (!step) return {false, QStringLiteral("There is nothing to redo.")};
  auto found = CurrentBytes(*step);
  std::vector<TrashedPath> moved;
  UndoResult r = redo.Apply(*step, &moved);
  r.message = ForRedo(r.message);
  if (!r.done) return r;
  r.movedToTrash = moved;
  UndoStep inv = Inverse(*step, found, moved);
  keepsRedo_ = true;
  try {
    Save(inv);
    Update(inv);
  } catch (const files::WriteError&) {
  }
  keepsRedo_ = false;
  return r;
}

void UndoStore::ClearRedo() {
  if (!isRedo_) QDir(RedoFolder()).removeRecursively();
}

StepState UndoStore::Check(const UndoStep& step) const {
  std::optional<UndoStep> withBytes;
  for (const FileChange& f : step.files) {
    const auto now = ReadBytes(f.path);
    if (f.after.isEmpty() ? !now : (now && Sha1(*now) == f.after)) continue;
    if (!f.existed && !now) continue;
    // Not what the command wrote: still fine when it holds the old bytes again.
    if (f.existed && now) {
      if (!withBytes) withBytes = Load(step.id);
      if (withBytes) {
        auto it = std::find_if(withBytes->files.begin(), withBytes->files.end(),
                               [&](const FileChange& w) { return w.path == f.path; });
        if (it != withBytes->files.end() && it->before == *now) continue;
      }
    }
    return {StepState::Changed, f.path, QStringLiteral("changed since")};
  }
  for (const AddedFolder& a : step.added) {
    if (!QFileInfo(a.path).isDir()) return {StepState::Gone, a.path, QStringLiteral("is gone")};
    if (FolderFingerprint(a.path) != a.fingerprint)
      return {StepState::Changed, a.path, QStringLiteral("changed since")};
  }
  for (const TrashedPath& t : step.trashed) {
    if (QDir::isRelativePath(t.inTrash) ||
        (!QFileInfo::exists(t.inTrash) && !QFileInfo(t.inTrash).isSymLink()))
      return {StepState::Gone, t.original, QStringLiteral("is no longer in the trash")};
    // An update's old folder stands where the folder it added goes away first.
    const bool replaced = std::any_of(step.added.begin(), step.added.end(),
                                      [&t](const AddedFolder& a) { return a.path == t.original; });
    if (!replaced && (QFileInfo::exists(t.original) || QFileInfo(t.original).isSymLink()))
      return {StepState::Changed, t.original, QStringLiteral("is in use again")};
  }
  return {};
}

std::vector<StepInfo> UndoStore::History() const {
  std::vector<StepInfo> out;
  const auto ids = Ids();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    auto step = Load(*it, false);
    if (!step) continue;
    StepInfo info;
    info.time = TimeOfId(*it);
    info.bytes = FolderBytes(QDir(folder_).filePath(*it));
    info.state = Check(*step);
    info.step = std::move(*step);
    out.push_back(std::move(info));
  }
  return out;
}

void UndoStore::DropForRoom(const QString& id) {
  if (isRedo_) return Drop(id);  // the History names the steps to undo only
  if (const auto step = Load(id, false)) {
    QJsonArray list = ReadDropped(DroppedFile(folder_));
    QJsonObject e;
    e[QStringLiteral("command")] = step->command;
    e[QStringLiteral("summary")] = step->summary;
    e[QStringLiteral("time")] = TimeOfId(id).toString(Qt::ISODateWithMs);
    e[QStringLiteral("dropped")] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    list.append(e);
    while (list.size() > kDroppedKept) list.removeFirst();
    try {
      const QByteArray json = QJsonDocument(list).toJson();
      files::AtomicWriteFile(QFile::encodeName(DroppedFile(folder_)).toStdString(),
                             std::string_view(json.constData(), std::size_t(json.size())));
    } catch (const files::WriteError&) {
      // The note is a courtesy; the room is what counts.
    }
  }
  Drop(id);
}

QString UndoStore::Version() const {
  // Step ids are never used twice: the ids say every step kept or gone.
  QStringList names;
  for (const QString& id : Ids()) names << id;
  names << QStringLiteral("|");
  if (!isRedo_)
    for (const QString& id : UndoStore(RedoFolder(), bounds_).Ids()) names << id;
  return names.join(u';');
}

std::vector<DroppedStep> UndoStore::DroppedForRoom() const {
  std::vector<DroppedStep> out;
  const QJsonArray list = ReadDropped(DroppedFile(folder_));
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    const QJsonObject e = list[i].toObject();
    out.push_back({e[QStringLiteral("command")].toString(), e[QStringLiteral("summary")].toString(),
                   QDateTime::fromString(e[QStringLiteral("time")].toString(), Qt::ISODateWithMs),
                   QDateTime::fromString(e[QStringLiteral("dropped")].toString(), Qt::ISODateWithMs)});
  }
  return out;
}

}  // namespace hb::undo
