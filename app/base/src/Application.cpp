#include "hb/Application.h"

#include <exception>

#include "hb/Dialogs.h"

namespace hb {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowErrorReport(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowErrorReport(QStringLiteral("Unknown error"));
  }
  return false;
}

void ShowErrorReport(const QString& text) {
  CurrentDialogs().ShowMessage(QApplication::activeWindow(),
                               QGuiApplication::applicationDisplayName(), text,
                               Dialogs::Icon::Critical);
}

}  // namespace hb
