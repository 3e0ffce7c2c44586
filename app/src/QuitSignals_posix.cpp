#include "app/QuitSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hb {
namespace {

int g_pipe[2] = {-1, -1};
// Set by the first signal for the window being watched; lock-free, so the handler may use it.
std::atomic<bool> g_quitting{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnQuitSignal(int signal) {
  // A signal while the close of an earlier one is under way ends the process at once, as an
  // unhandled one would: whatever holds the close up, the user asked twice.
  if (g_quitting.exchange(true)) {
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(signal, &sa, nullptr);
    ::raise(signal);  // delivered as this handler returns
    return;
  }
  const char byte = 1;
  // Async-signal-safe: one write, errno restored.
  const int saved = errno;
  [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &byte, 1);
  errno = saved;
}

}  // namespace

void CloseOnQuitSignals(QWidget* window, std::function<void()> beforeClose) {
  if (g_pipe[0] < 0) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    struct sigaction sa = {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  }
  g_quitting = false;  // a new window to watch
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, window);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target, beforeClose] {
    char buffer[64];
    while (::read(g_pipe[1], buffer, sizeof buffer) > 0) {
    }
    // A dialog open at that moment is dismissed first, as Escape would: otherwise the window
    // would vanish behind it and the program would wait for an answer nobody sees.
    for (int i = 0; i < 16; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) break;
      modal->close();
    }
    if (target && beforeClose) beforeClose();
    if (target) target->close();
  });
}

}  // namespace hb
