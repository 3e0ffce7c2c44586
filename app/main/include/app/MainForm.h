#pragma once
// TfrmMain: the main window and the composition root. It owns the catalogue, the settings,
// the callsign lines and the controls, creates the parts that do the work (tree, list, pages,
// callsigns, check, archive and restore commands) in CreateParts(), handing each only the
// references it uses and the dialogs, and connects their signals and every command in
// ConnectActions(). The methods named after the program's handlers are thin entry points.
#include <QImage>
#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "app/AppPaths.h"
#include "views/CommandDispatch.h"
#include "views/ItemRef.h"
#include "app/ProgressSink.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace hb {

class AircraftList;
class ArchiveCommand;
class AircraftTree;
class BackgroundBuild;
class Catalogue;
class CallsignEditor;
class CheckCommand;
class ListFilter;
class GroupedListView;
class HtmlView;
class InstallCommands;
class EditSelectedCommand;
class NavPane;
class PagesController;
class RestoreCommand;
class TfrmSplash;
namespace ini {
class IniFile;
}

class TfrmMain : public QMainWindow, public ProgressSink, public CommandTarget {
  Q_OBJECT

 public:
  // Runs FormCreate. The log is opened on paths.logFile, the settings on paths.settingsFile.
  explicit TfrmMain(const AppPaths& paths, QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TfrmMain() override;

  // The progress window, created by the program entry after the main window.
  void SetSplash(TfrmSplash* splash);
  TfrmSplash* Splash() const { return splash_; }

  // --- owned state
  Catalogue& Catalog() { return *database_; }
  ini::IniFile& Settings() { return *settings_; }
  QStringList& Callsigns() { return callsigns_; }
  // The aircraft list's selected item: its record and caption. False when nothing is selected.
  bool SelectedItem(TItemRef& ref, QString& caption) const;
  // Replaces picture imageIndex of AirIcons (the list's thumbnails) after a new thumbnail.
  void ReplaceListThumbnail(int imageIndex, const QImage& image);

  // --- ProgressSink
  void ShowProgressWindow(const QString& headline) override;
  void HideProgressWindow() override;
  void SetProgress(const QString& caption, int position, int maximum) override;
  void SetProgressCancel(std::function<void()> onCancel) override;
  // Starts the build on a thread of its own and returns; the rest of the sequence runs when
  // the new catalogue arrives (or the build is cancelled).
  void InitializeApplication() override;
  // True while a catalogue build runs (the gate of UpdateActions is closed).
  bool BuildRunning() const { return job_ != nullptr; }

  // --- CommandTarget (what the dispatch invokes)
  QWidget* Window() override { return this; }
  void CloseMainWindow() override;
  QString ExeFolder() const override { return paths_.exeFolder; }
  void PrintDetailView() override;
  void ShowHomePage() override;
  void ShowAbout() override;
  void ShowAll() override;
  void LVSort(int style) override;
  void ShowOptions() override;
  void CreateArchive(int mode) override;
  void ImportBackup() override;
  void DetailViewObjectClick(const QString& onClick) override;
  void SetPageBook(int page) override;
  void SetNavPage(int page) override;
  void FocusSearch() override;
  void CheckCatalogue() override;
  bool CheckReportLink(const QString& src) override;

  // --- tree and list
  void UpdateTree(int mode);
  void UpdateAircraftView(int sectionIndex, bool clear, bool clearOnly);
  int ListSortMode() const;
  // Lists the aircraft of a variation, selects it and shows its page (report links).
  void SelectListVariation(int sectionIndex, int variationIndex);
  ListFilter& Filter() const { return *filter_; }
  CheckCommand& Check() const { return *check_; }
  AircraftTree& TreeControl() const { return *tree_; }
  AircraftList& ListControl() const { return *list_; }
  PagesController& Pages() const { return *pages_; }
  InstallCommands& Install() const { return *install_; }
  EditSelectedCommand& EditSelected() const { return *editSelected_; }

  const AppPaths& Paths() const { return paths_; }
  // The action carrying a tag (the first one made), nullptr when none.
  QAction* ActionByTag(int tag) const;

  // Controls by the names the program gives them (also their objectName).
  NavPane* Nav = nullptr;
  QWidget* ApnlLeft = nullptr;
  QWidget* pnlAircrafts = nullptr;
  QWidget* pnlAirLiners = nullptr;
  QTreeWidget* Tree = nullptr;
  QSplitter* JvOutlookSplitter1 = nullptr;
  QWidget* pnlMain = nullptr;
  QStackedWidget* APages = nullptr;
  HtmlView* HTML = nullptr;
  GroupedListView* View = nullptr;
  QSplitter* JvOutlookSplitter2 = nullptr;
  HtmlView* DetailView = nullptr;
  GroupedListView* ViewCallsign = nullptr;
  QLineEdit* txtCallsignEdit = nullptr;
  QLabel* lbAircraftsCount = nullptr;
  QLabel* lbAircraftsVarCount = nullptr;
  QLineEdit* txtSearch = nullptr;
  QLabel* lbFilterCount = nullptr;
  QLabel* lbSelectedCount = nullptr;  // shown while several variations are selected
  QMenu* SpTBXPopupMenu1 = nullptr;
  QMenu* ViewCallsignsPopup = nullptr;

 public Q_SLOTS:
  // Every menu entry, toolbar button and the list's double click: the sender's tag decides.
  void HandleMenu();
  void HTMLHotSpotClick(const QString& src, bool& handled);
  void HotSpotClicked(const QString& src);  // the welcome viewer's link signal
  void NavChange(int page);
  void TreeClick();
  void ShowAircraft();
  void ShowAircraft2(int key, Qt::KeyboardModifiers modifiers);
  void CallsignAction();
  // Recomputes the enabled state of every action: a build running, nothing selected.
  void UpdateActions();
  // Stops a running build at once: at start-up the catalogue stays empty, otherwise the one
  // shown before stays.
  void CancelBuild();

 Q_SIGNALS:
  // The new catalogue has been built and is about to replace the shown one.
  void BuildHandedOver();
  // The start-up sequence has ended: completed, or after a cancelled build.
  void BuildEnded(bool completed);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void BuildLayout();
  void BuildMenus();
  QWidget* BuildAircraftPage();
  QWidget* BuildCallsignPage();
  QWidget* BuildHomePage();
  void CreateParts();
  void ConnectActions();
  QAction* MakeAction(const QString& text, int tag, const QIcon& icon = QIcon());
  void LoadCallsigns();
  // After a refill of the list that left nothing selected: the no-selection page.
  void ShowNoSelectionAfterRefill();
  void SelectListItem(const TItemRef& ref);
  void HandOver();
  void StopBuild(bool closing);
  void EndBuild(bool completed, bool closing);
  // Edit Selected changed files: the catalogue is built again as Reload does, then the
  // search and the selection are put back.
  void RebuildKeepingSelection();
  void RestoreKeptSelection();
  void ShowSelectedCount();

  AppPaths paths_;
  TfrmSplash* splash_ = nullptr;
  std::function<void()> progressCancel_;

  // Owned state, created in FormCreate in this order.
  QStringList callsigns_;
  std::unique_ptr<ini::IniFile> settings_;
  std::unique_ptr<Catalogue> database_;

  std::unique_ptr<AircraftTree> tree_;
  std::unique_ptr<AircraftList> list_;
  PagesController* pages_ = nullptr;
  CallsignEditor* callsignEditor_ = nullptr;
  ListFilter* filter_ = nullptr;
  CheckCommand* check_ = nullptr;
  ArchiveCommand* archive_ = nullptr;
  RestoreCommand* restore_ = nullptr;
  InstallCommands* install_ = nullptr;
  EditSelectedCommand* editSelected_ = nullptr;
  // What RebuildKeepingSelection puts back once the build has ended.
  struct Kept {
    bool pending = false;
    QString search;
    std::vector<std::pair<QString, int>> variations;  // file and N
    std::pair<QString, int> current;
  } kept_;

  QList<QAction*> actions_;
  QActionGroup* styleGroup_ = nullptr;
  BackgroundBuild* job_ = nullptr;  // the running build; a child of this window
  qint64 splashRaised_ = 0;
  bool destroyed_ = false;
};

}  // namespace hb
