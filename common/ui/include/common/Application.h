#pragma once
// The application object with the program's general error report: an error that escapes an
// event handler (a command, a click, a key) is shown in a message box with its text, and the
// program goes on instead of ending.
#include <QApplication>

namespace hb {

class Dialogs;

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // The error report goes through dialogs (the Qt dialogs unless set; tests script it).
  void SetDialogs(Dialogs& dialogs) { dialogs_ = &dialogs; }

 private:
  // The general error report: a message box titled with the application's title.
  void ShowErrorReport(const QString& text);

  Dialogs* dialogs_;
};

// The application's title for message boxes. It is not the display name: Qt appends that to
// the caption of every window.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

}  // namespace hb
