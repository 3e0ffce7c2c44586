#pragma once
// SIGTERM, SIGINT and SIGHUP close a window the way its Exit command does, so its destruction
// handlers run. The handler only writes one byte to a pipe; the window is closed from the
// event loop that reads it. Dialogs open at that moment are closed (dismissed) first. A second
// signal that comes before the process has ended ends it at once (the default action), so a
// close that hangs can still be ended.
#include <functional>

class QWidget;

namespace hb {

// Installs the handlers (once per process) and closes `window` when one of the signals comes;
// beforeClose runs first (a signal asks nothing: unsaved edits are dropped there).
void CloseOnQuitSignals(QWidget* window, std::function<void()> beforeClose = {});

}  // namespace hb
