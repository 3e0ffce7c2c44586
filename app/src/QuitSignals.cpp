#include "app/QuitSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hb {
namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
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
