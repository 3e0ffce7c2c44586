#include "app/QuitSignals.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>

namespace hb {
namespace {

// The window being watched and what runs before it closes; touched on the UI thread only.
QPointer<QWidget> g_window;
std::function<void()> g_beforeClose;
std::atomic<bool> g_quitting{false};
// Set once the window has been closed after a console event: its handler may return then.
HANDLE g_closed = nullptr;

void CloseWatchedWindow() {
  // A dialog open at that moment is dismissed first, as Escape would: otherwise the window
  // would vanish behind it and the program would wait for an answer nobody sees.
  for (int i = 0; i < 16; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    modal->close();
  }
  if (g_window && g_beforeClose) g_beforeClose();
  if (g_window) g_window->close();
  if (g_closed) ::SetEvent(g_closed);
}

// Ctrl+C, Ctrl+Break, the console closed, log-off, shut-down: the console's own thread asks.
// The close runs on the UI thread; for the events after which Windows ends the process as the
// handler returns, the handler waits for it (Windows allows about five seconds).
BOOL WINAPI OnConsoleEvent(DWORD event) {
  // A second event while the first close is under way: the default handler ends the process,
  // as a second SIGTERM does on Linux.
  if (g_quitting.exchange(true)) return FALSE;
  QWidget* window = g_window.data();
  if (!window) return FALSE;
  QMetaObject::invokeMethod(window, &CloseWatchedWindow, Qt::QueuedConnection);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::WaitForSingleObject(g_closed, 4500);
  }
  return TRUE;
}

// A windowed program hears of log-off and shut-down as WM_ENDSESSION on its windows; Windows
// ends the process once that returns, so the close runs right there.
class EndSessionFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_ENDSESSION && msg->wParam && !g_quitting.exchange(true)) {
      CloseWatchedWindow();
    }
    return false;
  }
};

}  // namespace

void CloseOnQuitSignals(QWidget* window, std::function<void()> beforeClose) {
  if (!g_closed) {
    g_closed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    static EndSessionFilter filter;
    qApp->installNativeEventFilter(&filter);
  }
  ::ResetEvent(g_closed);
  g_quitting = false;  // a new window to watch
  g_window = window;
  g_beforeClose = std::move(beforeClose);
}

}  // namespace hb
