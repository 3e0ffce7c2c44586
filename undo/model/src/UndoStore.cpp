// Each step is a folder named by its id (sortable: time, then a counter) holding step.json and
// one file of old bytes per rewritten file. The old bytes are written before step.json, and a
// folder without step.json is a step whose saving was cut short: it is no step.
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
#include <QStandardPaths>
#include <algorithm>

#include "files/files.h"
#include "undo/Trash.h"

namespace hb::undo {
namespace {

constexpr qint64 kManifestLimit = 16 << 20;

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

void WriteBytes(const QString& path, const QByteArray& bytes) {
  files::AtomicWriteFile(Native(path),
                         std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::optional<QByteArray> ReadBytes(const QString& path) {
  const auto bytes = files::ReadFile(Native(path));
  if (!bytes) return std::nullopt;
  return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

QString Name(const QString& path) { return QDir::toNativeSeparators(path); }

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
  if (!QDir().mkpath(folder_))
    throw files::WriteError(Native(folder_), "the undo folder cannot be made");
  const QString stamp =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
  const QDir dir(folder_);
  const auto ids = Ids();
  for (int n = 0;; ++n) {
    if (n > 999) throw files::WriteError(Native(folder_), "no step folder can be made");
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
    for (std::size_t i = 0; i < step.files.size(); ++i)
      WriteBytes(stepDir + QStringLiteral("before-%1").arg(i), step.files[i].before);
    Update(step);
  } catch (...) {
    QDir(stepDir).removeRecursively();
    throw;
  }
  Prune();
}

void UndoStore::Update(const UndoStep& step) {
  QJsonObject o;
  o[QStringLiteral("command")] = step.command;
  o[QStringLiteral("summary")] = step.summary;
  QJsonArray filesArr, addedArr, trashedArr;
  for (const FileChange& f : step.files) {
    QJsonObject e;
    e[QStringLiteral("path")] = f.path;
    e[QStringLiteral("existed")] = f.existed;
    e[QStringLiteral("after")] = QString::fromLatin1(f.after.toHex());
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

std::optional<UndoStep> UndoStore::Load(const QString& id) const {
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
  const QJsonArray filesArr = o[QStringLiteral("files")].toArray();
  for (qsizetype i = 0; i < filesArr.size(); ++i) {
    const QJsonObject e = filesArr[i].toObject();
    FileChange c;
    c.path = e[QStringLiteral("path")].toString();
    c.existed = e[QStringLiteral("existed")].toBool(true);
    c.after = QByteArray::fromHex(e[QStringLiteral("after")].toString().toLatin1());
    const auto before = ReadBytes(stepDir + QStringLiteral("before-%1").arg(i));
    if (!before) return std::nullopt;
    c.before = *before;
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

std::optional<UndoStep> UndoStore::Last() const {
  const auto ids = Ids();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    if (auto step = Load(*it)) return step;
  return std::nullopt;
}

std::optional<QString> UndoStore::LastCommand() const {
  const auto ids = Ids();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    QFile f(QDir(folder_).filePath(*it + QStringLiteral("/step.json")));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kManifestLimit) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (doc.isObject()) return doc.object()[QStringLiteral("command")].toString();
  }
  return std::nullopt;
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
    if (count > 1 && (count > bounds_.steps || kept > bounds_.bytes)) Drop(*it);
  }
}

UndoResult UndoStore::UndoLast() {
  const auto step = Last();
  if (!step) return {false, QStringLiteral("There is nothing to undo.")};
  return Undo(*step);
}

UndoResult UndoStore::Undo(const UndoStep& step) {
  auto refuse = [&](const QString& what, const QString& why) {
    return UndoResult{false, QStringLiteral("%1 cannot be undone: %2 %3. Nothing was changed.")
                                 .arg(step.command, Name(what), why)};
  };
  // Everything is checked before anything is put back.
  for (const FileChange& f : step.files) {
    const auto now = ReadBytes(f.path);
    if (f.after.isEmpty() ? bool(now) : (!now || Sha1(*now) != f.after))
      return refuse(f.path, QStringLiteral("changed since"));
  }
  for (const AddedFolder& a : step.added) {
    if (!QFileInfo(a.path).isDir()) return refuse(a.path, QStringLiteral("is gone"));
    if (FolderFingerprint(a.path) != a.fingerprint)
      return refuse(a.path, QStringLiteral("changed since"));
  }
  for (const TrashedPath& t : step.trashed) {
    if (!QFileInfo::exists(t.inTrash) && !QFileInfo(t.inTrash).isSymLink())
      return refuse(t.original, QStringLiteral("is no longer in the trash"));
    if (QFileInfo::exists(t.original) || QFileInfo(t.original).isSymLink())
      return refuse(t.original, QStringLiteral("is in use again"));
  }

  QString why;
  for (const TrashedPath& t : step.trashed)
    if (!RestoreFromTrash(t.inTrash, t.original, &why))
      return {false, QStringLiteral("%1 could not be put back: %2").arg(Name(t.original), why)};
  for (const FileChange& f : step.files) {
    try {
      if (f.existed)
        WriteBytes(f.path, f.before);
      else
        QFile::remove(f.path);
    } catch (const files::WriteError& e) {
      return {false, QString::fromUtf8(e.what())};
    }
  }
  for (const AddedFolder& a : step.added)
    if (!MoveToTrash(a.path, &why)) return {false, QStringLiteral("%1: %2").arg(Name(a.path), why)};
  Drop(step.id);
  return {true, QStringLiteral("Undone: %1").arg(step.summary)};
}

}  // namespace hb::undo
