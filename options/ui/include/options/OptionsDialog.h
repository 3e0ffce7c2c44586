#pragma once
// The Options dialog: search folders, the airline callsign file and the dump option.
// It edits only its own controls; ShowOptions reads the settings into it and, after Ok,
// writes every key back and reruns the start-up sequence.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/Command.h"
#include "simulators/SimulatorPath.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace Ui {
class OptionsDialog;
}

namespace hb {

class Catalogue;
class Dialogs;
class SimulatorFoldersBox;
namespace ini {
class IniFile;
}

class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // Every chooser goes through dialogs; simulators finds the installed simulators when the
  // user asks (by default in the registry read afresh, which the lists then read too).
  explicit OptionsDialog(Dialogs& dialogs, QWidget* parent = nullptr,
                         std::function<std::vector<Simulator>()> simulators = {});
  ~OptionsDialog() override;

  // The registry as the catalogue's build read it: the followed simulator's lists are read
  // there until the user searches again.
  void SetRegistry(std::shared_ptr<const RegistrySnapshot> registry) {
    registry_ = std::move(registry);
  }
  const std::shared_ptr<const RegistrySnapshot>& Registry() const { return registry_; }

  // Set only by Ok; closing the dialog any other way leaves it false.
  bool Accepted() const { return accepted_; }
  // Whether the settings file can keep a value; a name it cannot keep is refused on entry.
  void SetCanHold(std::function<bool(const QString&)> canHold) { canHold_ = std::move(canHold); }

  // Laid out in OptionsDialog.ui.
  QPushButton* okButton;
  QPushButton* cancelButton;
  QTabWidget* tabs;
  QGroupBox* directoriesGroup;
  QLabel* directoriesLabel;
  QLabel* directoriesHint;
  QListWidget* folderList;
  SimulatorFoldersBox* simulatorFolders;  // the followed simulator and its lists' folders
  QPushButton* addButton;
  QPushButton* deleteButton;
  QPushButton* searchButton;  // Search for FSX
  QGroupBox* callsignGroup;
  QLabel* callsignFileLabel;
  QLineEdit* callsignFileEdit;
  QPushButton* browseButton;  // ...
  QPushButton* autoFindButton;
  QGroupBox* debugGroup;
  QCheckBox* dumpCheck;

 public Q_SLOTS:
  void Ok();
  void Cancel();
  void AddFolder();
  void DeleteFolder();
  void AddSimulatorFolder();
  void ChooseCallsignFile();
  void FindCallsignFile();

 private:
  bool HasFolder(const QString& folder) const;
  QStringList Folders() const;  // the lines of folderList
  bool Storable(const QString& path);

  Dialogs& dialogs_;
  QString SimulatorFolder() const;  // the first simulator found, or empty

  std::function<std::vector<Simulator>()> simulators_;
  std::shared_ptr<const RegistrySnapshot> registry_;
  std::function<bool(const QString&)> canHold_;
  bool accepted_ = false;
  std::unique_ptr<Ui::OptionsDialog> ui_;
};

// Everything up to and including the last path delimiter ('/'; on Windows also '\' and the
// drive's ':'), or empty.
QString FolderPartOf(const QString& path);

// The modal folder chooser, starting in the folder chosen last: the chosen folder, or empty
// text when it was cancelled.
QString BrowseForFolder(Dialogs& dialogs, QWidget* parent, const QString& title,
                        const QString& initialFolder);

// Fills the dialog from the settings and the catalogue's search folders, shows it and applies
// it on Ok. run shows the dialog and returns when it is closed (tests drive it there); by
// default it is exec(). True when the settings were written and the catalogue must be built
// again (the caller's reload); a refused write is reported here and returns false. registry:
// the catalogue's (nullptr: the lists are read afresh).
bool ShowOptions(ini::IniFile& settings, const QStringList& searchFolders, QWidget* window,
                 Dialogs& dialogs, const std::function<void(OptionsDialog&)>& run = {},
                 std::shared_ptr<const RegistrySnapshot> registry = nullptr);

// Extras > Options... and the callsign list's Options...: both show the dialog (Show), which
// the window connects behind an edited form's question. settingsChanged follows Ok.
// Options... of the Extras menu, the main toolbar and the callsign list's menu. The actions
// settle an edited form first.
class OptionsCommand : public Command {
  Q_OBJECT
 public:
  OptionsCommand(CommandContext context, ini::IniFile& settings, const Catalogue& catalogue,
                 QObject* parent = nullptr);

  QAction* action() const { return action_; }
  QAction* callsignListAction() const { return callsignList_; }

 public Q_SLOTS:
  void Show();

 Q_SIGNALS:
  // The dialog is about to open, and has closed (after settingsChanged, if any).
  void opening();
  void closed();
  // The settings were written: the catalogue must be built again.
  void settingsChanged();

 private:
  ini::IniFile& settings_;
  const Catalogue& catalogue_;
  QAction* action_;
  QAction* callsignList_;
};

}  // namespace hb
