#pragma once
// The main window and the composition root. It owns the catalogue, the settings, the callsign
// lines, the archive library and the features, each a Command made with the window's
// CommandContext; it keeps their list, places the actions and widgets they hand it (each with
// its spots) in its menus and toolbars (laid out in MainWindow.ui), updates their enabling
// at once, and connects what the features say to each other. The page links are routed once,
// by the table of LinkRoutes.
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/LinkRoutes.h"
#include "common/AppPaths.h"
#include "common/Command.h"
#include "common/ProgressWindow.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTreeWidget;

namespace Ui {
class MainWindow;
}

namespace hb {

class ArchiveLibrary;
class BackupCommand;
class CallsignEditor;
class HistoryCommand;
class CallsignPage;
class Catalogue;
class CatalogueBrowser;
class CheckCommand;
class Dialogs;
class GroupedListView;
class PageView;
class ListFilter;
class NavPane;
class OptionsCommand;
class PagesController;
class RestoreCommand;
class InstallCommands;
class EditSelectedCommand;
class SelectionKeeper;
class WindowPlace;
namespace ini {
class IniFile;
}

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The log is opened on paths.logFile, the settings on paths.settingsFile; every question
  // and message goes through dialogs.
  MainWindow(const AppPaths& paths, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The progress window, created by the program entry after the main window.
  void SetProgressWindow(ProgressWindow* window);

  Catalogue& Catalog() { return *catalogue_; }
  ini::IniFile& Settings() { return *settings_; }
  QStringList& Callsigns() { return callsigns_; }
  const AppPaths& Paths() const { return paths_; }

  // The features.
  CatalogueBrowser& Browser() const { return *browser_; }
  PagesController& Pages() const { return *pages_; }
  ListFilter& Filter() const { return *filter_; }
  CheckCommand& Check() const { return *check_; }
  BackupCommand& Backup() const { return *backup_; }
  RestoreCommand& Restore() const { return *restore_; }
  InstallCommands& Install() const { return *install_; }
  EditSelectedCommand& EditSelected() const { return *editSelected_; }
  HistoryCommand& History() const { return *history_; }
  OptionsCommand& Options() const { return *options_; }

  // A link of the welcome viewer (also the check report's); false when none is routed.
  bool OpenLink(const QString& src);

  // The controls, laid out in MainWindow.ui (their object names are the same).
  NavPane* navPane;
  QTreeWidget* aircraftTree;
  QSplitter* mainSplitter;
  QStackedWidget* pageBook;
  PageView* welcomeViewer;
  GroupedListView* aircraftList;
  QSplitter* listSplitter;
  PageView* detailViewer;
  GroupedListView* callsignList;
  QLineEdit* callsignEdit;
  QLabel* aircraftCount;
  QLabel* variationCount;
  QLineEdit* searchBox;
  QLabel* filterCount;
  QLabel* selectedCount;  // shown while several variations are selected
  QLabel* commandStatus;  // what the last command wrote
  QMenu* listMenu;
  QMenu* callsignMenu;

 public Q_SLOTS:
  // Recomputes the enabled state of every action: a build running, nothing selected, the
  // archive library busy.
  void UpdateActions();

 Q_SIGNALS:
  // The new catalogue has been built and is about to replace the shown one.
  void buildHandedOver();
  // The start-up sequence has ended: completed, or after a cancelled build.
  void buildEnded(bool completed);
  // The window was closed (the close was not refused): the program ends its event loop here,
  // whatever dialog or command is still on the stack.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Start();
  void Finish();
  void CreateFeatures();
  // Puts every feature's entries on their spots, in the order of their positions.
  void PlaceFeatures();
  void ConnectFeatures();
  template <class Feature>
  Feature* Add(Feature* feature) {
    features_.push_back(feature);
    return feature;
  }
  // proceed once an edited form has been settled (or at once without one).
  void Guarded(std::function<void()> proceed);
  void ShowListPage();
  void ShowCallsignPage();
  // Ctrl+F: the box searches the whole catalogue, so the list shows all of it, unless a search
  // is already shown; the selected variation stays selected.
  void FocusSearch();
  // After a search changed the items shown: the detail viewer follows the selection.
  void FollowSearch();
  // A command changed files: the catalogue is built again as Reload does, then the list, the
  // search and the selection are put back.
  void RestoreKeptSelection();
  void ShowSelectedCount();
  // Down from the search box: the list takes the focus (its first item when none is selected).
  void EnterList();
  // Help > Manual and the welcome page's link; says why when it cannot be opened.
  void ShowManual();
  // A command's last word in the status bar (the file it wrote).
  void ShowCommandStatus(const QString& text);

  std::unique_ptr<Ui::MainWindow> ui_;
  AppPaths paths_;
  Dialogs& dialogs_;
  ProgressRelay progress_;
  LinkRoutes links_;

  // Owned state, made in this order and released in the other.
  QStringList callsigns_;
  std::unique_ptr<ini::IniFile> settings_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<ArchiveLibrary> archive_;

  std::vector<Command*> features_;  // in the order made, released in the other
  std::optional<Selection> shownSelection_;  // read once while the actions are updated
  CatalogueBrowser* browser_ = nullptr;
  PagesController* pages_ = nullptr;
  ListFilter* filter_ = nullptr;
  CallsignPage* callsignPage_ = nullptr;
  CallsignEditor* callsignEditor_ = nullptr;
  OptionsCommand* options_ = nullptr;
  CheckCommand* check_ = nullptr;
  BackupCommand* backup_ = nullptr;
  RestoreCommand* restore_ = nullptr;
  InstallCommands* install_ = nullptr;
  EditSelectedCommand* editSelected_ = nullptr;
  HistoryCommand* history_ = nullptr;
  std::unique_ptr<SelectionKeeper> keeper_;  // the place over the commands' rebuilds
  bool recheck_ = false;  // a Renumber from the report: check again once rebuilt
  std::unique_ptr<WindowPlace> place_;       // size, panes, style and folders between runs
  bool finished_ = false;
};

}  // namespace hb
