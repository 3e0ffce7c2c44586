#pragma once
// The backup and restore commands as the main window makes them, on a fake main window: the
// restore's rebuild request runs its InitializeApplication.
#include <QSignalSpy>
#include <functional>
#include <memory>

#include "hbtest/FakeMainContext.h"
#include "archive/BackupCommand.h"
#include "archive/RestoreCommand.h"
#include "archive/svt.h"
#include "undo/UndoStore.h"

namespace hbtest {

// The program's one archive library, as the composition root makes it.
inline hb::ArchiveLibrary& Library() {
  static hb::ArchiveLibrary library;
  return library;
}

inline void CreateArchive(FakeMainWindow& ctx, int mode, TSVTCreateArchive create) {
  hb::BackupCommand command(ctx.Context(), ctx.catalogue, Library());
  // The command ends on a later turn of the event loop when the library call runs.
  QSignalSpy ended(&command, &hb::BackupCommand::finished);
  command.Create(mode, create);
  if (ended.isEmpty()) ended.wait(60000);
}

inline void CreateArchive(FakeMainWindow& ctx, int mode) {
  CreateArchive(ctx, mode, svt::Library().createArchive);
}

inline void ImportBackup(FakeMainWindow& ctx, const std::function<int(hb::RestoreDialog&)>& run,
                         std::shared_ptr<hb::undo::UndoStore> store = {}) {
  hb::RestoreCommand command(ctx.Context(), ctx.catalogue, Library());
  command.SetUndoStore(std::move(store));
  QObject::connect(&command, &hb::RestoreCommand::rebuildRequested,
                   [&ctx] { ctx.InitializeApplication(); });
  // Reading, checking and writing run on a worker; the command ends on a later turn of the loop.
  QSignalSpy ended(&command, &hb::RestoreCommand::finished);
  command.Import(run);
  if (ended.isEmpty()) ended.wait(60000);
}

}  // namespace hbtest
