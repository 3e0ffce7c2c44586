#pragma once
#include <QObject>

class QAction;
class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
namespace ini {
class IniFile;
}

// Extras > Options... and the callsign list's Options...: both show the dialog (Show), which
// the window connects behind an edited form's question. settingsChanged follows Ok.
class OptionsCommand : public QObject {
  Q_OBJECT
 public:
  OptionsCommand(ini::IniFile& settings, const Catalogue& catalogue, QWidget* window,
                 Dialogs& dialogs, QObject* parent = nullptr);

  QAction* action() const { return action_; }
  QAction* callsignListAction() const { return callsignList_; }

 public Q_SLOTS:
  void Show();

 Q_SIGNALS:
  // The settings were written: the catalogue must be built again.
  void settingsChanged();

 private:
  ini::IniFile& settings_;
  const Catalogue& catalogue_;
  QWidget* window_;
  Dialogs& dialogs_;
  QAction* action_;
  QAction* callsignList_;
};

}  // namespace hb
