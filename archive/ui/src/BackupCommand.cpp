#include "archive/BackupCommand.h"

#include <QAction>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/ProgressSink.h"
#include "files/fileio.h"
#include "files/files.h"
#include "archive/svt.h"
#include "svt_members.h"

namespace hb {
namespace {

// The library's progress callback carries no context of its own: the one library registered
// receives it.
std::atomic<ArchiveLibrary*> g_registered{nullptr};

// The command's temporary folders (".hangarbook-svt-*") are locked while their archive is
// written; one whose lock is free was left by a program that died, and goes.

// Ours beyond doubt: QTemporaryDir's name, and nothing inside but what the library writes
// there (the archive, or its temporary), each empty or begun as an archive, and on Windows the
// lock's own file. A user's folder of a similar name is never touched.
bool HoldsOnlyOurFiles(const QString& path) {
  const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
  if (entries.size() > 3) return false;
  int lockFiles = 0;
  for (const QFileInfo& e : entries) {
    if (e.isSymLink() || e.isJunction() || !e.isFile()) return false;
    const std::string name = e.fileName().toStdString();
    if (files::io::IsFolderLockFile(name) && e.size() == 0) {
      ++lockFiles;
      continue;
    }
    const std::string file = e.filePath().toStdString();
    const bool named = e.suffix().compare(QStringLiteral("svt"), Qt::CaseInsensitive) == 0 ||
                       svt::IsCreateTemporaryName(name);
    if (!named || !svt::BeginsAsAnArchive(file)) return false;
  }
  return entries.size() - lockFiles <= 2;
}

// The work folder's lock through the files layer: the folder itself on Linux; on Windows, where
// folders take no byte-range locks, LockFileEx on a lock file inside it, as the thumbnail
// cache's is.
void CloseLock(int fd) {
  if (fd >= 0) files::io::Close(fd);
}

int LockFolder(const QString& folder) {
  const int fd = files::io::OpenFolderLock(QFile::encodeName(folder).toStdString());
  if (fd >= 0 && files::io::TryLock(fd) != 0) {
    files::io::Close(fd);
    return -1;
  }
  return fd;
}

void RemoveStaleWorkFolders(const QString& folder) {
  static const QRegularExpression kName(QStringLiteral("^\\.hangarbook-svt-[A-Za-z0-9]{6}$"));
  const QStringList stale = QDir(folder).entryList({QStringLiteral(".hangarbook-svt-*")},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
  for (const QString& name : stale) {
    if (!kName.match(name).hasMatch()) continue;
    const QString path = QDir(folder).filePath(name);
    // Looked at before its lock is opened: opening makes the lock file, never in a folder
    // that is not ours.
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || !HoldsOnlyOurFiles(path)) continue;
    const int fd = files::io::OpenFolderLock(QFile::encodeName(path).toStdString());
    if (fd < 0) continue;
    const bool left = files::io::TryLock(fd) == 0 && HoldsOnlyOurFiles(path);
    files::io::Close(fd);
    // Closed first: an open file's folder is not removed.
    if (left) QDir(path).removeRecursively();
  }
}

QString Title() { return QCoreApplication::translate("hb::BackupCommand", "Save Skyvault"); }

QString ResultText(std::int32_t result, const QString& cfg, const QString& folder, int texture,
                   int mode) {
  switch (result) {
    case SVT_NO_CFG_FILE:
      return QCoreApplication::translate("hb::BackupCommand", "The aircraft file \"%1\" does not exist.").arg(cfg);
    case SVT_NO_TARGET_FOLDER:
      return QCoreApplication::translate("hb::BackupCommand", "The folder \"%1\" does not exist.").arg(folder);
    case SVT_NO_TEXTURE_SECTION:
      return QCoreApplication::translate("hb::BackupCommand", "The aircraft file \"%1\" holds no section [fltsim.%2].")
          .arg(cfg)
          .arg(texture);
    case SVT_BAD_MODE:
      return QCoreApplication::translate("hb::BackupCommand", "The archive mode %1 is unknown.").arg(mode);
    default:
      return QCoreApplication::translate("hb::BackupCommand", "A file of the aircraft could not be read, or the archive could not be "
                 "written into \"%1\".")
          .arg(folder);
  }
}

void Fail(Dialogs& dialogs, QWidget* window, const QString& what) {
  dialogs.ShowMessage(window, Title(), QCoreApplication::translate("hb::BackupCommand", "The Skyvault could not be created. ") + what,
                      Dialogs::Icon::Critical);
}

// Extension removed: from the last '.' after the last path delimiter.
QString WithoutExtension(const QString& name) {
  const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > slash ? name.left(dot) : name;
}

// The configuration file as it is spelled on disk (the catalogue names it in lower case).
QByteArray CfgOnDisk(const QString& fileName) {
  const std::string path = fileName.toStdString();
  if (files::IsFile(path)) return QByteArray::fromStdString(path);
  if (auto found = files::ResolveCaseInsensitive(path)) return QByteArray::fromStdString(*found);
  return QByteArray::fromStdString(path);
}

}  // namespace

// A backup the user abandoned finishes on the worker into its own folder, which the worker
// then deletes.
struct ArchiveLibrary::Job {
  std::mutex mu;
  bool finished = false;
  std::atomic<bool> abandoned{false};
  std::int32_t result = 0;
  // The member check made before the library call: a member the archive cannot hold (then the
  // library is not called), and the entries it leaves out.
  std::string misfit;
  std::vector<svt::Skipped> skipped;
};

ArchiveLibrary::~ArchiveLibrary() { UnregisterProgress(); }

void ArchiveLibrary::Join() {
  if (worker_.joinable()) worker_.join();
}

void ArchiveLibrary::Start(std::shared_ptr<Job> job, std::function<void()> work) {
  Join();
  job_ = std::move(job);
  busy_ = true;
  worker_ = std::thread(std::move(work));
}

void SVT_CALL ArchiveLibrary::ProgressCallback(std::int32_t MemberIndex, std::int32_t MemberTotal,
                                               const char* MemberPath) {
  // Runs inside the library: nothing may be thrown back across it.
  try {
    ArchiveLibrary* self = g_registered.load();
    if (!self) return;
    ProgressSink* sink = self->sink_;
    QObject* context = self->context_;
    if (!sink || !context) return;
    const QString path =
        MemberPath ? QString::fromStdString(files::PathFromAnsi(MemberPath)) : QString();
    if (QThread::currentThread() == context->thread()) {
      sink->SetProgress(path, MemberIndex, MemberTotal);
      return;
    }
    // From the worker: shown by the window's thread, unless the backup was abandoned.
    std::shared_ptr<Job> job = self->job_;
    QMetaObject::invokeMethod(
        context,
        [sink, job, path, MemberIndex, MemberTotal] {
          if (!job || !job->abandoned) sink->SetProgress(path, MemberIndex, MemberTotal);
        },
        Qt::QueuedConnection);
  } catch (...) {
  }
}

void ArchiveLibrary::RegisterProgress(ProgressSink& progress, QObject* context) {
  const TSVTCallbackProgress registerFn = ::svt::Library().callbackProgress;
  if (!registerFn) return;
  context_ = context;
  sink_ = &progress;
  g_registered = this;
  registerFn(&ProgressCallback);
}

void ArchiveLibrary::UnregisterProgress() {
  Join();  // an abandoned backup still reports to the window until it ends
  ArchiveLibrary* self = this;
  g_registered.compare_exchange_strong(self, nullptr);
  sink_ = nullptr;
  context_ = nullptr;
}

// One backup from the moment its library call starts; shared with the worker.
struct BackupCommand::Run {
  std::shared_ptr<ArchiveLibrary::Job> job;
  QString cfgName, target, folder, work;
  int mode = 0, texture = -1, lock = -1;
  bool ended = false;  // UI thread only: finished() was emitted
};

BackupCommand::BackupCommand(CommandContext context, Catalogue& catalogue, ArchiveLibrary& library,
                             QObject* parent)
    : Command(std::move(context), parent), catalogue_(catalogue), library_(library) {
  const auto selected = [this] { return SelectionNow().current.has_value(); };
  backupAircraft_ = new QAction(tr("&Backup Aircraft"), this);
  backupAircraft_->setObjectName(QStringLiteral("actBackupAircraft"));
  connect(backupAircraft_, &QAction::triggered, this, [this] { Create(0); });
  Place(backupAircraft_, {{Spot::FileMenu, 20}, {Spot::ListMenu, 20}}, selected);
  backupTexture_ = new QAction(tr("Backup &Texture"), this);
  backupTexture_->setObjectName(QStringLiteral("actBackupTexture"));
  connect(backupTexture_, &QAction::triggered, this, [this] { Create(1); });
  Place(backupTexture_, {{Spot::FileMenu, 21}, {Spot::ListMenu, 21}}, selected);
}

void BackupCommand::Create(int Mode) { Create(Mode, ::svt::Library().createArchive); }

void BackupCommand::Create(int Mode, TSVTCreateArchive create) {
  // Every way out says so once, so a caller can wait for the command without a loop of ours.
  struct Done {
    BackupCommand* self;
    bool pending = false;  // the worker's result finishes the command later
    ~Done() {
      if (!pending) Q_EMIT self->finished();
    }
  } done{this};
  if (!create || library_.Busy()) return;
  NodeRef ref;
  QString caption;
  const Selection sel = SelectionNow();
  if (!sel.current) return;
  ref = *sel.current;
  caption = sel.caption;
  const TreeNode* variation = catalogue_.Variation(ref.SectionIndex, ref.VariationIndex);
  if (!variation) return;
  const QString cfgName = QString::fromStdU16String(variation->AttributeValue(u"FileName"));
  const QByteArray cfg = CfgOnDisk(cfgName);

  int texture = -1;
  if (Mode == 1) {
    bool ok = false;
    const int id = QString::fromStdU16String(variation->AttributeValue(u"TextureId")).toInt(&ok, 10);
    if (ok) texture = id;
  }

  // Name-only call; the library's text lives only until its next call, so copy it at once.
  const char* proposed = nullptr;
  const std::string cfgForLibrary = files::AnsiPathOf(cfg.toStdString());
  if (create(cfgForLibrary.c_str(), &proposed, Mode, texture, 1) != SVT_OK || !proposed) return;
  const QString name = WithoutExtension(QString::fromStdString(files::PathFromAnsi(proposed)));

  const QString chosen = dialogs().SaveFileAt(
      QStringLiteral("Backup"), window(), Title(), name, tr("Skyvaults (*.svt)"), QStringLiteral("svt"));
  if (chosen.isEmpty()) return;

  auto run = std::make_shared<Run>();
  run->job = std::make_shared<ArchiveLibrary::Job>();
  run->cfgName = cfgName;
  run->target = QFileInfo(chosen).absoluteFilePath();
  run->folder = QFileInfo(chosen).absolutePath();
  run->mode = Mode;
  run->texture = texture;
  if (!QFileInfo(run->folder).isDir()) {
    Fail(dialogs(), window(),
         ResultText(SVT_NO_TARGET_FOLDER, cfgName, run->folder, texture, Mode));
    return;
  }
  RemoveStaleWorkFolders(run->folder);
  // The library names the file itself; it writes into a folder of its own, so no other file
  // of the chosen folder is ever replaced, and the result is then moved onto the chosen path.
  QTemporaryDir work(run->folder + QStringLiteral("/.hangarbook-svt-XXXXXX"));
  run->lock = work.isValid() ? LockFolder(work.path()) : -1;
  if (run->lock < 0) {
    Fail(dialogs(), window(),
         tr("No temporary folder can be made in \"%1\".").arg(run->folder));
    return;
  }
  work.setAutoRemove(false);
  run->work = work.path();

  progress().ShowProgressWindow(tr("Creating Skyvault. Please wait..."));
  progress().SetProgress(QString(), 0, 1);  // nothing left of an earlier build's progress
  QPointer<BackupCommand> self(this);
  progress().SetProgressCancel([self, run] {
    {
      std::lock_guard lock(run->job->mu);
      if (run->job->finished) return;  // too late to abandon: it ends normally
      run->job->abandoned = true;
    }
    // The UI returns at once; the worker deletes the folder when the call ends.
    if (self) self->End(*run);
  });

  // The library call runs on a worker; the window keeps painting, and Cancel abandons it.
  // The files helpers take UTF-8; svt32.dll takes the ANSI code page on Windows.
  const std::string workTarget = files::AnsiPathOf(QString(run->work + u'/').toStdString());
  const std::string workPath = run->work.toStdString();
  const std::string cfgPath = cfg.toStdString();
  done.pending = true;
  QWidget* context = window();
  const std::shared_ptr<ArchiveLibrary::Job> job = run->job;
  const int lock = run->lock;
  ArchiveLibrary* library = &library_;
  library_.Start(job, [job, create, cfgPath, cfgForLibrary, workTarget, workPath, Mode, texture, lock, context,
                       self, run, library] {
    const char* targetText = workTarget.c_str();
    std::int32_t result = SVT_FAILED;
    std::string misfit;
    std::vector<svt::Skipped> skipped;
    try {
      // The library reports no names through its result: the same member check, made here
      // first, names a file it would refuse and the entries it leaves out.
      const svt::Source source = svt::ReadSource(cfgPath.c_str(), Mode, texture);
      if (source.code == SVT_OK) {
        svt::Collection members = svt::CollectMembers(source);
        misfit = std::move(members.problem);
        skipped = std::move(members.skipped);
      }
      if (misfit.empty()) result = create(cfgForLibrary.c_str(), &targetText, Mode, texture, 0);
    } catch (...) {
    }
    bool abandoned = false;
    {
      std::lock_guard guard(job->mu);
      job->result = result;
      job->misfit = std::move(misfit);
      job->skipped = std::move(skipped);
      job->finished = true;
      abandoned = job->abandoned;
    }
    if (abandoned) {
      std::error_code ignored;
      CloseLock(lock);  // first: Windows removes no folder whose lock file is open
      std::filesystem::remove_all(files::FsPath(workPath), ignored);
    }
    QMetaObject::invokeMethod(
        context,
        [self, run, abandoned, library] {
          library->SetIdle();
          if (!self) return;
          if (abandoned) {
            Q_EMIT self->commandsChanged();
          } else {
            self->Finish(*run);
          }
        },
        Qt::QueuedConnection);
  });
  Q_EMIT commandsChanged();
}

void BackupCommand::End(Run& run) {
  if (run.ended) return;
  run.ended = true;
  progress().SetProgressCancel({});
  progress().HideProgressWindow();
  Q_EMIT finished();
}

void BackupCommand::Finish(Run& run) {
  library_.Join();
  struct WorkGone {
    const Run& run;
    ~WorkGone() {
      CloseLock(run.lock);
      QDir(run.work).removeRecursively();
    }
  } workGone{run};
  progress().SetProgressCancel({});
  progress().HideProgressWindow();
  Q_EMIT commandsChanged();
  const std::int32_t result = run.job->result;
  const auto finish = qScopeGuard([&] {
    run.ended = true;
    Q_EMIT finished();
  });
  if (!run.job->misfit.empty()) {
    QString why = QFile::decodeName(run.job->misfit.c_str());
    if (!why.isEmpty()) why[0] = why[0].toUpper();
    Fail(dialogs(), window(), why + u'.');
    return;
  }
  if (result != SVT_OK) {
    Fail(dialogs(), window(), ResultText(result, run.cfgName, run.folder, run.texture, run.mode));
    return;
  }
  QStringList written = QDir(run.work).entryList(QDir::Files | QDir::Hidden | QDir::System);
  written.removeIf([](const QString& name) { return files::io::IsFolderLockFile(name.toStdString()); });
  if (written.size() != 1) {
    Fail(dialogs(), window(), ResultText(SVT_FAILED, run.cfgName, run.folder, run.texture, run.mode));
    return;
  }
  std::error_code error;
  std::filesystem::rename(files::FsPath(QDir(run.work).filePath(written.first()).toStdString()),
                          files::FsPath(run.target.toStdString()), error);
  if (error) {
    Fail(dialogs(), window(),
         QCoreApplication::translate("hb::BackupCommand", "It cannot be saved as \"%1\": %2")
             .arg(QDir::toNativeSeparators(run.target),
                  QString::fromLocal8Bit(error.message().c_str())));
    return;
  }
  Q_EMIT statusMessage(
      QCoreApplication::translate("hb::BackupCommand", "Backup written to %1").arg(QDir::toNativeSeparators(run.target)));
  // Saved; what it could not hold is named, so nobody takes it for complete.
  const auto& skipped = run.job->skipped;
  if (!skipped.empty()) {
    constexpr std::size_t kShown = 20;
    QString list;
    for (std::size_t i = 0; i < skipped.size() && i < kShown; ++i) {
      list += QCoreApplication::translate("hb::BackupCommand", "\n%1: %2")
                  .arg(QDir::toNativeSeparators(QFile::decodeName(skipped[i].path.c_str())),
                       QFile::decodeName(skipped[i].why.c_str()));
    }
    if (skipped.size() > kShown)
      list += QCoreApplication::translate("hb::BackupCommand", "\n... and %1 more").arg(skipped.size() - kShown);
    dialogs().ShowMessage(
        window(), Title(),
        QCoreApplication::translate("hb::BackupCommand", "The Skyvault was saved as \"%1\" without %2 entries of the "
                       "aircraft folder that it cannot hold:%3")
            .arg(QDir::toNativeSeparators(run.target))
            .arg(skipped.size())
            .arg(list),
        Dialogs::Icon::Warning);
  }
}

}  // namespace hb
