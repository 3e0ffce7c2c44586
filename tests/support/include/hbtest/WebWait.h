#pragma once
// Waiting on pages in the web engine suites.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QTimer>
#include <functional>

namespace hbtest {

// Waits in a real event loop: QTest::qWaitFor's sleep-and-poll starves the web engine's own
// message pump (each page load then takes over a second).
// The default allows for the web engine starting slowly under the sanitizers.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// `s` as a JavaScript string literal, quotes included.
inline QString JsString(const QString& s) {
  return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace hbtest
