#include "common/Application.h"

#include <QCoreApplication>

#include <exception>

#include "common/Dialogs.h"

namespace hb {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), dialogs_(&QtDialogs()) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowErrorReport(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowErrorReport(QCoreApplication::translate("hb::Application", "Unknown error"));
  }
  return false;
}

namespace {
QString& Title() {
  static QString title;
  return title;
}
}  // namespace

void SetApplicationTitle(const QString& title) { Title() = title; }
QString ApplicationTitle() {
  return Title().isEmpty() ? QGuiApplication::applicationName() : Title();
}

void Application::ShowErrorReport(const QString& text) {
  dialogs_->ShowMessage(QApplication::activeWindow(), ApplicationTitle(), text,
                        Dialogs::Icon::Critical);
}

}  // namespace hb
