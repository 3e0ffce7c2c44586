#pragma once
// SIGTERM, SIGINT and SIGHUP close a window the way its Exit command does, so its destruction
// handlers run. The handler only writes one byte to a pipe; the window is closed from the
// event loop that reads it. Dialogs open at that moment are closed (dismissed) first.
class QWidget;

namespace hb {

// Installs the handlers (once per process) and closes `window` when one of the signals comes.
void CloseOnQuitSignals(QWidget* window);

}  // namespace hb
