#pragma once
// The archive command of the main window: asks svt32 for the proposed name, lets the user
// choose where to save, has the library write the archive of the selected aircraft list item
// and moves it onto exactly the chosen path. Also the progress callback that drives the
// progress window while the library packs members.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "common/ItemRef.h"
#include "archive/svt32.h"

class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
class ProgressSink;

// The library's progress report, forwarded to the registered sink's SetProgress with the
// member's full path, position MemberIndex and maximum MemberTotal.
void SVT_CALL ProgressCallback(std::int32_t MemberIndex, std::int32_t MemberTotal,
                               const char* MemberPath);

// The last step of FormCreate: the sink that receives progress (shown by context's thread,
// the main window), and its registration with the library (skipped when the library or its
// export is missing).
void RegisterProgressCallback(ProgressSink& progress, QObject* context);
// Called when the window goes away: waits for an abandoned backup still running, then drops
// later reports.
void UnregisterProgressCallback(ProgressSink& progress);

// True while a library call runs (also one whose backup was cancelled): the archive commands
// wait, as the library is not reentrant.
bool ArchiveBusy();

// The backup commands. commandsChanged says the library became busy or free again, so the
// window re-evaluates which commands are enabled.
class BackupCommand : public QObject {
  Q_OBJECT
 public:
  // The list's selected item: its record and caption; false when nothing is selected.
  using SelectionQuery = std::function<bool(TItemRef& ref, QString& caption)>;

  // window parents the dialogs and outlives the command's worker (its thread ends the wait).
  BackupCommand(Catalogue& catalogue, QWidget* window, Dialogs& dialogs, ProgressSink& progress,
                 SelectionQuery selection, QObject* parent = nullptr);

  // Mode 0: the whole aircraft; mode 1: the selected texture variation. Does nothing without
  // the library or without a selected item. A failure shows a message saying what failed.
  // The library call runs on a worker while the progress window shows; its Cancel returns at
  // once, and the abandoned call ends in its own temporary folder, which is then deleted.
  void Create(int Mode);
  // The same with an explicit creation function (nullptr = library missing).
  void Create(int Mode, TSVTCreateArchive create);

 Q_SIGNALS:
  void commandsChanged();
  // The command has ended: done, failed, refused or cancelled (a cancelled library call may
  // still run on; commandsChanged says when the library is free again).
  void finished();

 private:
  struct Run;
  void End(Run& run);     // the UI side of an abandoned run
  void Finish(Run& run);  // the library call has returned: land the archive or say why not

  Catalogue& catalogue_;
  QWidget* window_;
  Dialogs& dialogs_;
  ProgressSink& progress_;
  SelectionQuery selection_;
};

}  // namespace hb
