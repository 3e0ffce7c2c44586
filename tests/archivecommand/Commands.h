#pragma once
// The backup and restore commands as the main window makes them, on a fake main window: the
// restore's rebuild request runs its InitializeApplication.
#include <QSignalSpy>
#include <functional>

#include "hbtest/FakeMainContext.h"
#include "archiveclient/ArchiveCommand.h"
#include "archiveclient/RestoreCommand.h"
#include "svt.h"

namespace hbtest {

inline void CreateArchive(FakeMainWindow& ctx, int mode, TSVTCreateArchive create) {
  hb::ArchiveCommand command(
      ctx.catalogue, &ctx.window, ctx.dialogs, ctx,
      [&ctx](hb::TItemRef& ref, QString& caption) { return ctx.SelectedItem(ref, caption); });
  // The command ends on a later turn of the event loop when the library call runs.
  QSignalSpy ended(&command, &hb::ArchiveCommand::finished);
  command.Create(mode, create);
  if (ended.isEmpty()) ended.wait(60000);
}

inline void CreateArchive(FakeMainWindow& ctx, int mode) {
  CreateArchive(ctx, mode, svt::Library().createArchive);
}

inline void ImportBackup(FakeMainWindow& ctx, const std::function<int(hb::TfrmRestore&)>& run) {
  hb::RestoreCommand command(ctx.catalogue, &ctx.window, ctx.dialogs, ctx);
  QObject::connect(&command, &hb::RestoreCommand::rebuildRequested,
                   [&ctx] { ctx.InitializeApplication(); });
  // Reading, checking and writing run on a worker; the command ends on a later turn of the loop.
  QSignalSpy ended(&command, &hb::RestoreCommand::finished);
  command.Import(run);
  if (ended.isEmpty()) ended.wait(60000);
}

}  // namespace hbtest
