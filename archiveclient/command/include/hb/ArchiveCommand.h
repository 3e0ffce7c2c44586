#pragma once
// The archive command of the main window: asks svt32 for the proposed name, lets the user
// choose where to save, has the library write the archive of the selected aircraft list item
// and moves it onto exactly the chosen path. Also the progress callback that drives the
// progress window while the library packs members.
#include <cstdint>

#include "svt32.h"

namespace hb {

class MainContext;

// The library's progress report, forwarded to the registered window's SetProgress with the
// member's full path, position MemberIndex and maximum MemberTotal.
void SVT_CALL ProgressCallback(std::int32_t MemberIndex, std::int32_t MemberTotal,
                               const char* MemberPath);

// The last step of FormCreate: the window that receives progress, and its registration with
// the library (skipped when the library or its export is missing).
void RegisterProgressCallback(MainContext& window);
// Called when the window goes away: waits for an abandoned backup still running, then drops
// later reports.
void UnregisterProgressCallback(MainContext& window);

// True while a library call runs (also one whose backup was cancelled): the archive commands
// wait, as the library is not reentrant.
bool ArchiveBusy();

// Mode 0: the whole aircraft; mode 1: the selected texture variation. Does nothing without
// the library or without a selected item. A failure shows a message saying what failed.
// The library call runs on a worker while the progress window shows; its Cancel returns at
// once, and the abandoned call ends in its own temporary folder, which is then deleted.
void CreateArchive(MainContext& window, int Mode);
// The same with an explicit creation function (nullptr = library missing).
void CreateArchive(MainContext& window, int Mode, TSVTCreateArchive create);

}  // namespace hb
