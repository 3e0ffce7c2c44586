// Each step is a folder named by its id (sortable: time, then a counter) holding step.json and
// the old bytes of its files, one after the other in one file ("before"; each entry of
// step.json gives its offset and size): one write whatever the number of files, where a file
// each cost a flush each.
// The old bytes are written before step.json, and a folder without step.json is a step whose
// saving was cut short: it is no step.
#include "undo/UndoStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "aircraftcfg/Paths.h"
#include "files/fileio.h"
#include "files/files.h"
#include "undo/Trash.h"

namespace hb::undo {
namespace {
using aircraftcfg::NativePath;

constexpr qint64 kManifestLimit = 16 << 20;
// The old bytes of one step: far above the store's own bound on all steps.
constexpr std::uint64_t kPackLimit = 1ull << 30;
// Files put back at once: a rewrite waits for the disk's flush, and flushes made side by side
// are much cheaper than in turn.
constexpr int kRestoreThreads = 8;

void WriteBytes(const QString& path, const QByteArray& bytes,
                const files::WriteCheck& unchanged = {}) {
  files::AtomicWriteFile(NativePath(path),
                         std::string_view(bytes.constData(), std::size_t(bytes.size())), unchanged);
}

// The old bytes of one file of a saved step, read from its pack when the step was loaded
// without them.
std::optional<QByteArray> BeforeOf(const FileChange& f, const QString& pack) {
  if (f.size < 0 || !f.before.isEmpty()) return f.before;
  QByteArray out;
  if (f.size == 0) return out;
  const int fd = files::io::OpenRead(NativePath(pack));
  if (fd < 0) return std::nullopt;
  std::uint64_t packSize = 0;
  if (!files::io::IsRegular(fd, &packSize) || f.offset < 0 || std::uint64_t(f.offset) > packSize ||
      std::uint64_t(f.size) > packSize - std::uint64_t(f.offset)) {
    files::io::Close(fd);
    return std::nullopt;
  }
  out.resize(qsizetype(f.size));
  qint64 got = 0;
  while (got < f.size) {
    const std::ptrdiff_t n = files::io::ReadAt(fd, out.data() + got, std::size_t(f.size - got),
                                               std::uint64_t(f.offset + got));
    if (n <= 0) break;
    got += n;
  }
  files::io::Close(fd);
  if (got != f.size) return std::nullopt;
  return out;
}

std::optional<QByteArray> ReadBytes(const QString& path) {
  const auto bytes = files::ReadFile(NativePath(path));
  if (!bytes) return std::nullopt;
  return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

QString Name(const QString& path) { return QDir::toNativeSeparators(path); }

// Calls work(i) for i in [0, n) on up to `threads` threads.
template <class Work>
void ForEachIndex(std::size_t n, int threads, Work&& work) {
  const std::size_t count = std::min<std::size_t>(n, std::size_t(std::max(threads, 1)));
  if (count <= 1) {
    for (std::size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  pool.reserve(count);
  for (std::size_t t = 0; t < count; ++t)
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < n; i = next++) work(i);
    });
  for (std::thread& t : pool) t.join();
}

}  // namespace

QByteArray Sha1(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QByteArray FolderFingerprint(const QString& folder) {
  QStringList lines;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    lines << QStringLiteral("%1\t%2\t%3")
                 .arg(info.filePath().mid(folder.size()))
                 .arg(info.isDir() ? -1 : info.size())
                 .arg(info.isDir() ? 0 : info.lastModified().toMSecsSinceEpoch());
  }
  lines.sort();
  return Sha1(lines.join(u'\n').toUtf8());
}

QString UndoStore::DefaultFolder() {
#ifdef Q_OS_WIN
  const QString state = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
  // Qt 6.4 has no state location: the XDG rule itself.
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty() || QDir::isRelativePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
#endif
  return state + QStringLiteral("/FSXHangarbook/undo");
}

UndoStore::UndoStore(QString folder, Bounds bounds)
    : folder_(folder.isEmpty() ? DefaultFolder() : std::move(folder)), bounds_(bounds) {}

std::vector<QString> UndoStore::Ids() const {
  std::vector<QString> ids;
  const QDir dir(folder_);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (QFileInfo::exists(dir.filePath(name + QStringLiteral("/step.json")))) ids.push_back(name);
  return ids;
}

void UndoStore::Save(UndoStep& step) {
  if (!isRedo_ && !keepsRedo_) ClearRedo();
  if (!QDir().mkpath(folder_))
    throw files::WriteError(NativePath(folder_), "the undo folder cannot be made");
  const QString stamp =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
  const QDir dir(folder_);
  const auto ids = Ids();
  for (int n = 0;; ++n) {
    if (n > 999) throw files::WriteError(NativePath(folder_), "no step folder can be made");
    const QString id = stamp + QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0'));
    // Ids sort by time; a clock set back still gives one later than every step kept.
    if (!ids.empty() && id <= ids.back()) {
      if (n == 999) {
        step.id = ids.back() + QStringLiteral("-1");
        if (dir.mkdir(step.id)) break;
      }
      continue;
    }
    if (dir.mkdir(id)) {
      step.id = id;
      break;
    }
  }
  const QString stepDir = dir.filePath(step.id) + u'/';
  try {
    // One file after the other: a step of many files is never held twice.
    QSaveFile pack(stepDir + QStringLiteral("before"));
    bool ok = pack.open(QIODevice::WriteOnly);
    qint64 offset = 0;
    for (FileChange& f : step.files) {
      ok = ok && pack.write(f.before) == f.before.size();
      f.offset = offset;
      f.size = f.before.size();
      offset += f.size;
    }
    if (!ok || !pack.commit())
      throw files::WriteError(NativePath(stepDir + QStringLiteral("before")),
                              pack.errorString().toStdString());
    step.complete = false;
    step.writerPid = files::io::ProcessId();
    step.writerStart = files::io::ProcessStartTime(step.writerPid);
    WriteManifest(step, false);
  } catch (...) {
    QDir(stepDir).removeRecursively();
    throw;
  }
  Prune();
}

void UndoStore::Update(const UndoStep& step) { WriteManifest(step, true); }

void UndoStore::WriteManifest(const UndoStep& step, bool complete) {
  QJsonObject o;
  o[QStringLiteral("command")] = step.command;
  o[QStringLiteral("summary")] = step.summary;
  o[QStringLiteral("complete")] = complete;
  o[QStringLiteral("writerPid")] = step.writerPid;
  o[QStringLiteral("writerStart")] = QString::number(step.writerStart);
  QJsonArray filesArr, addedArr, trashedArr;
  qint64 offset = 0;
  for (const FileChange& f : step.files) {
    QJsonObject e;
    e[QStringLiteral("path")] = f.path;
    e[QStringLiteral("existed")] = f.existed;
    e[QStringLiteral("after")] = QString::fromLatin1(f.after.toHex());
    e[QStringLiteral("offset")] = offset;
    e[QStringLiteral("size")] = qint64(f.before.size());
    offset += f.before.size();
    filesArr.append(e);
  }
  for (const AddedFolder& a : step.added) {
    QJsonObject e;
    e[QStringLiteral("path")] = a.path;
    e[QStringLiteral("fingerprint")] = QString::fromLatin1(a.fingerprint.toHex());
    addedArr.append(e);
  }
  for (const TrashedPath& t : step.trashed) {
    QJsonObject e;
    e[QStringLiteral("original")] = t.original;
    e[QStringLiteral("inTrash")] = t.inTrash;
    trashedArr.append(e);
  }
  o[QStringLiteral("files")] = filesArr;
  o[QStringLiteral("added")] = addedArr;
  o[QStringLiteral("trashed")] = trashedArr;
  WriteBytes(QDir(folder_).filePath(step.id + QStringLiteral("/step.json")),
             QJsonDocument(o).toJson());
}

void UndoStore::Drop(const QString& id) {
  if (id.isEmpty() || id.contains(u'/') || id.startsWith(u'.')) return;
  QDir(QDir(folder_).filePath(id)).removeRecursively();
}

std::optional<UndoStep> UndoStore::Load(const QString& id, bool withBytes) const {
  const QString stepDir = QDir(folder_).filePath(id) + u'/';
  QFile f(stepDir + QStringLiteral("step.json"));
  if (!f.open(QIODevice::ReadOnly) || f.size() > kManifestLimit) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  UndoStep step;
  step.id = id;
  step.command = o[QStringLiteral("command")].toString();
  step.summary = o[QStringLiteral("summary")].toString();
  // Steps kept before steps knew their writer count as complete.
  step.complete = o[QStringLiteral("complete")].toBool(true);
  step.writerPid = o[QStringLiteral("writerPid")].toInt();
  step.writerStart = o[QStringLiteral("writerStart")].toString().toULongLong();
  const QJsonArray filesArr = o[QStringLiteral("files")].toArray();
  std::optional<std::string> pack;
  for (qsizetype i = 0; i < filesArr.size(); ++i) {
    const QJsonObject e = filesArr[i].toObject();
    FileChange c;
    c.path = e[QStringLiteral("path")].toString();
    c.existed = e[QStringLiteral("existed")].toBool(true);
    c.after = QByteArray::fromHex(e[QStringLiteral("after")].toString().toLatin1());
    const qint64 offset = e[QStringLiteral("offset")].toInteger(-1);
    const qint64 size = e[QStringLiteral("size")].toInteger(-1);
    c.offset = offset;
    c.size = size;
    if (withBytes) {
      if (!pack) pack = files::ReadFile(NativePath(stepDir + QStringLiteral("before")), kPackLimit);
      if (!pack || offset < 0 || size < 0 || std::uint64_t(offset) > pack->size() ||
          std::uint64_t(size) > pack->size() - std::uint64_t(offset))
        return std::nullopt;
      c.before = QByteArray(pack->data() + offset, qsizetype(size));
    }
    step.files.push_back(std::move(c));
  }
  for (const QJsonValue& v : o[QStringLiteral("added")].toArray()) {
    const QJsonObject e = v.toObject();
    step.added.push_back(
        {e[QStringLiteral("path")].toString(),
         QByteArray::fromHex(e[QStringLiteral("fingerprint")].toString().toLatin1())});
  }
  for (const QJsonValue& v : o[QStringLiteral("trashed")].toArray()) {
    const QJsonObject e = v.toObject();
    step.trashed.push_back(
        {e[QStringLiteral("original")].toString(), e[QStringLiteral("inTrash")].toString()});
  }
  return step;
}

bool UndoStore::Dead(const UndoStep& step) const {
  if (step.complete || step.writerStart == 0) return false;
  const std::uint64_t now = files::io::ProcessStartTime(step.writerPid);
  if (now != 0 && now == step.writerStart) return false;  // still at work
  const QString pack = QDir(folder_).filePath(step.id + QStringLiteral("/before"));
  for (const FileChange& f : step.files) {
    const auto now = ReadBytes(f.path);
    if (!f.existed ? bool(now) || QFileInfo(f.path).isSymLink() : !now || *now != BeforeOf(f, pack))
      return false;
  }
  for (const AddedFolder& a : step.added)
    if (QFileInfo::exists(a.path) || QFileInfo(a.path).isSymLink()) return false;
  return step.trashed.empty();
}

std::optional<QString> UndoStore::LastLive() const {
  const auto ids = Ids();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    const auto step = Load(*it, false);
    if (!step) continue;
    if (!Dead(*step)) return *it;
    // Nothing of it is on disk and nothing will be: it goes, or the undo of an older step
    // would make its old bytes look changed and it would stand in the way again.
    QDir(QDir(folder_).filePath(*it)).removeRecursively();
  }
  return std::nullopt;
}

std::optional<UndoStep> UndoStore::Last() const {
  const auto id = LastLive();
  return id ? Load(*id) : std::nullopt;
}

std::optional<UndoStep> UndoStore::Peek() const {
  const auto id = LastLive();
  return id ? Load(*id, false) : std::nullopt;
}

std::optional<QString> UndoStore::LastCommand() const {
  const auto step = Peek();
  if (!step) return std::nullopt;
  return step->command;
}

void UndoStore::Prune() {
  const QDir dir(folder_);
  // Saves cut short leave folders without step.json behind.
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (!QFileInfo::exists(dir.filePath(name + QStringLiteral("/step.json"))))
      QDir(dir.filePath(name)).removeRecursively();
  auto ids = Ids();
  // Newest first: keep steps while they fit; the newest one always stays.
  std::uint64_t kept = 0;
  int count = 0;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    std::uint64_t size = 0;
    for (const QFileInfo& info : QDir(dir.filePath(*it)).entryInfoList(QDir::Files))
      size += std::uint64_t(info.size());
    ++count;
    kept += size;
    if (count > 1 && (count > bounds_.steps || kept > bounds_.bytes)) DropForRoom(*it);
  }
}

UndoResult UndoStore::UndoLast() {
  const auto id = LastLive();
  if (!id) return {false, QStringLiteral("There is nothing to undo.")};
  return Undo(*id);
}

UndoResult UndoStore::Undo(const QString& id) {
  const auto step = Load(id, false);
  if (!step)
    return {
        false,
        QStringLiteral("The undo step %1 is gone or cannot be read. Nothing was changed.").arg(id)};
  if (Dead(*step))
    return {false, QStringLiteral("%1 was cut short and changed nothing: there is nothing to undo.")
                       .arg(step->command)};
  return Undo(*step);
}

UndoResult UndoStore::Apply(const UndoStep& step, std::vector<TrashedPath>* movedToTrash) {
  auto refuse = [&](const QString& what, const QString& why) {
    return UndoResult{false, QStringLiteral("%1 cannot be undone: %2 %3. Nothing was changed.")
                                 .arg(step.command, Name(what), why)};
  };
  const QString pack = QDir(folder_).filePath(step.id + QStringLiteral("/before"));
  // A step that also moves folders keeps what its files hold now, so that a folder that cannot
  // move puts them back as they were (one aircraft.cfg: the remove and install commands).
  const bool movesFolders = !step.trashed.empty() || !step.added.empty();
  // Everything is checked before anything is put back.
  std::vector<const FileChange*> toRestore;
  std::vector<std::optional<QByteArray>> current;
  for (const FileChange& f : step.files) {
    auto now = ReadBytes(f.path);
    if (f.existed && now) {
      const auto before = BeforeOf(f, pack);
      if (!before)
        return refuse(f.path,
                      QStringLiteral("has old bytes in the undo store that cannot be read"));
      if (*now == *before) continue;
    }
    if (!f.existed && !now && !QFileInfo(f.path).isSymLink()) continue;
    if (f.after.isEmpty() ? bool(now) : (!now || Sha1(*now) != f.after))
      return refuse(f.path, QStringLiteral("changed since"));
    toRestore.push_back(&f);
    if (movesFolders) current.push_back(std::move(now));
  }
  for (const AddedFolder& a : step.added) {
    if (!QFileInfo(a.path).isDir()) return refuse(a.path, QStringLiteral("is gone"));
    if (FolderFingerprint(a.path) != a.fingerprint)
      return refuse(a.path, QStringLiteral("changed since"));
  }
  for (const TrashedPath& t : step.trashed) {
    if (QDir::isRelativePath(t.inTrash))
      return refuse(t.original, QStringLiteral("has no known place in the trash"));
    if (!QFileInfo::exists(t.inTrash) && !QFileInfo(t.inTrash).isSymLink())
      return refuse(t.original, QStringLiteral("is no longer in the trash"));
    // A folder the step replaced stands where the one it added goes away first (an update).
    const bool replaced = std::any_of(step.added.begin(), step.added.end(),
                                      [&t](const AddedFolder& a) { return a.path == t.original; });
    if (!replaced && (QFileInfo::exists(t.original) || QFileInfo(t.original).isSymLink()))
      return refuse(t.original, QStringLiteral("is in use again"));
  }

  // The files first: a full disk fails here, before any folder has moved.
  std::mutex failedMutex;
  QString failed;
  std::vector<char> written(toRestore.size(), 0);
  ForEachIndex(toRestore.size(), kRestoreThreads, [&](std::size_t i) {
    const FileChange& f = *toRestore[i];
    try {
      if (f.existed) {
        const auto before = BeforeOf(f, pack);
        if (!before) throw files::WriteError(NativePath(pack), "the old bytes cannot be read");
        // Checked again at the moment of the write: still what the command wrote.
        WriteBytes(f.path, *before, [&f](const std::optional<std::string>& now) {
          return f.after.isEmpty()
                     ? !now
                     : now && Sha1(QByteArray::fromRawData(now->data(), qsizetype(now->size()))) ==
                                  f.after;
        });
      } else if (!QFile::remove(f.path)) {
        throw files::WriteError(NativePath(f.path), "it cannot be removed");
      }
      written[i] = 1;
    } catch (const files::WriteError& e) {
      const std::lock_guard<std::mutex> lock(failedMutex);
      if (failed.isEmpty()) failed = QString::fromUtf8(e.what());
    }
  });
  // The files written go back to what the command had written; false when one cannot.
  QStringList notReverted;
  auto revertFiles = [&] {
    for (std::size_t i = 0; i < toRestore.size(); ++i) {
      if (!written[i]) continue;
      try {
        if (current[i]) WriteBytes(toRestore[i]->path, *current[i]);
        written[i] = 0;
      } catch (const files::WriteError&) {
        notReverted << Name(toRestore[i]->path);
      }
    }
    return notReverted.isEmpty();
  };
  auto stopped = [&](const QString& why, const QString& state) {
    return UndoResult{
        false, QStringLiteral("%1 was not undone: %2 %3").arg(step.command, why, state), true};
  };
  const QString again = QStringLiteral("Undo can be tried again.");
  if (!failed.isEmpty()) {
    if (std::count(written.begin(), written.end(), 1) == 0)
      return {
          false,
          QStringLiteral("%1 was not undone: %2 Nothing was changed.").arg(step.command, failed)};
    if (movesFolders && revertFiles())
      return {
          false,
          QStringLiteral("%1 was not undone: %2 Nothing was changed.").arg(step.command, failed)};
    return stopped(failed, QStringLiteral("%1 of %2 files hold their old bytes again; the others "
                                          "still hold what %3 wrote. %4")
                               .arg(std::count(written.begin(), written.end(), 1))
                               .arg(toRestore.size())
                               .arg(step.command, again));
  }
  // Then the folders; one that cannot move undoes what this undo did so far. The trash's notes
  // of the folders taken back go last, when nothing can fail any more.
  std::vector<const TrashedPath*> restored;
  std::vector<std::pair<const AddedFolder*, QString>> trashed;
  auto revertFolders = [&] {
    QStringList left;
    for (const TrashedPath* t : restored)
      if (!RestoreFromTrash(t->original, t->inTrash, nullptr, true))
        left << QStringLiteral("%1 is back").arg(Name(t->original));
    for (const auto& [a, inTrash] : trashed)
      if (!RestoreFromTrash(inTrash, a->path))
        left << QStringLiteral("%1 is in the trash (%2)").arg(Name(a->path), Name(inTrash));
    return left;
  };
  auto folderFailed = [&](const QString& what, const QString& why) {
    const QString cause = QStringLiteral("%1 %2.").arg(Name(what), why);
    QStringList left = revertFolders();
    if (!revertFiles())
      left << QStringLiteral("%1 hold their old bytes again").arg(notReverted.join(u", "));
    if (left.isEmpty())
      return UndoResult{
          false,
          QStringLiteral("%1 was not undone: %2 Nothing was changed.").arg(step.command, cause)};
    return stopped(cause, QStringLiteral("Changed: %1. %2").arg(left.join(u"; "), again));
  };
  QString why;
  for (const AddedFolder& a : step.added) {
    const auto inTrash = MoveToTrash(a.path, &why);
    if (!inTrash)
      return folderFailed(a.path, QStringLiteral("cannot go to the trash: %1").arg(why));
    trashed.emplace_back(&a, *inTrash);
  }
  for (const TrashedPath& t : step.trashed) {
    if (!RestoreFromTrash(t.inTrash, t.original, &why, true))
      return folderFailed(t.original,
                          QStringLiteral("cannot be taken back from the trash (%1)").arg(why));
    restored.push_back(&t);
  }
  for (const TrashedPath* t : restored) DropTrashNote(t->inTrash);
  Drop(step.id);
  if (movedToTrash)
    for (const auto& [a, inTrash] : trashed) movedToTrash->push_back({a->path, inTrash});
  return {true, QStringLiteral("Undone: %1").arg(step.summary)};
}

}  // namespace hb::undo
