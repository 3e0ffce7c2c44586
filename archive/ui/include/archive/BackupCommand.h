#pragma once
// The archive command of the main window: asks svt32 for the proposed name, lets the user
// choose where to save, has the library write the archive of the selected aircraft list item
// and moves it onto exactly the chosen path. Also the progress callback that drives the
// progress window while the library packs members.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "common/Command.h"
#include "common/ItemRef.h"
#include "archive/svt32.h"

class QAction;
class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
class ProgressSink;

// The archive library as the commands share it: one call at a time, as it is not reentrant,
// on a worker of its own, and its progress reports forwarded to a sink. One per program, made
// by the composition root and handed to the backup and restore commands.
class ArchiveLibrary {
 public:
  ArchiveLibrary() = default;
  // Waits for an abandoned backup still running; later reports are dropped.
  ~ArchiveLibrary();
  ArchiveLibrary(const ArchiveLibrary&) = delete;
  ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;

  // The sink that receives the library's progress, shown by context's thread (the main
  // window); registered with the library (skipped when the library or its export is missing).
  void RegisterProgress(ProgressSink& progress, QObject* context);
  void UnregisterProgress();

  // True while a library call runs (also one whose backup was cancelled): the archive commands
  // wait.
  bool Busy() const { return busy_; }

  struct Job;
  // Runs work on the worker once the previous call has ended; job is the call whose progress
  // is shown. Busy until SetIdle.
  void Start(std::shared_ptr<Job> job, std::function<void()> work);
  void SetIdle() { busy_ = false; }
  void Join();

 private:
  static void SVT_CALL ProgressCallback(std::int32_t MemberIndex, std::int32_t MemberTotal,
                                        const char* MemberPath);

  std::thread worker_;
  std::shared_ptr<Job> job_;  // set before its worker starts
  bool busy_ = false;         // UI thread only
  ProgressSink* sink_ = nullptr;
  QObject* context_ = nullptr;
};

// The backup commands. commandsChanged says the library became busy or free again, so the
// window re-evaluates which commands are enabled.
class BackupCommand : public Command {
  Q_OBJECT
 public:
  // Backs up the context's current item. The context's window parents the dialogs and
  // outlives the command's worker (its thread ends the wait).
  BackupCommand(CommandContext context, Catalogue& catalogue, ArchiveLibrary& library,
                QObject* parent = nullptr);
  // The library is busy: the archive commands wait.
  bool Busy() const override { return library_.Busy(); }

  // Mode 0: the whole aircraft; mode 1: the selected texture variation. Does nothing without
  // the library or without a selected item. A failure shows a message saying what failed.
  // The library call runs on a worker while the progress window shows; its Cancel returns at
  // once, and the abandoned call ends in its own temporary folder, which is then deleted.
  void Create(int Mode);
  // The same with an explicit creation function (nullptr = library missing).
  void Create(int Mode, TSVTCreateArchive create);

  // File > Backup Aircraft (mode 0), Backup Texture (mode 1).
  QAction* backupAircraftAction() const { return backupAircraft_; }
  QAction* backupTextureAction() const { return backupTexture_; }

  // finished: the command has ended, done, failed, refused or cancelled (a cancelled library
  // call may still run on; commandsChanged says when the library is free again).

 private:
  struct Run;
  void End(Run& run);     // the UI side of an abandoned run
  void Finish(Run& run);  // the library call has returned: land the archive or say why not

  Catalogue& catalogue_;
  ArchiveLibrary& library_;
  QAction* backupAircraft_;
  QAction* backupTexture_;
};

}  // namespace hb
