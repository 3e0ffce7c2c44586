#pragma once
// The browse feature: the aircraft tree and the aircraft list over the catalogue, the build of
// the catalogue on a thread of its own (Reload), and the list's view styles. It hands the window
// its actions (Reload, List, List with Images, Gallery) and says through signals what others
// follow: the list page to show, a refill about to start, a changed selection, the build's end.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/AircraftList.h"
#include "catalogue/AircraftTree.h"
#include "common/Command.h"
#include "common/ItemRef.h"

class QAction;
class QActionGroup;
class QLabel;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace hb {

class BackgroundBuild;
class Catalogue;
class CatalogueThumbnails;
class Dialogs;
class GroupedListView;
class ProgressWindow;
class ThumbnailProgress;
namespace ini {
class IniFile;
}

class CatalogueBrowser : public Command {
  Q_OBJECT

 public:
  struct Widgets {
    QTreeWidget* tree;
    GroupedListView* list;
  };
  // Runs proceed once the page shown may be left (an edited form may ask first), or stayed
  // when the user stays. By default proceed runs at once.
  using LeaveGuard = std::function<void(std::function<void()> proceed, std::function<void()> stayed)>;

  // The context's window parents the questions and messages.
  CatalogueBrowser(CommandContext context, Catalogue& catalogue, ini::IniFile& settings,
                   Widgets widgets, QObject* parent = nullptr);
  ~CatalogueBrowser() override;

  void SetLeaveGuard(LeaveGuard guard) { guard_ = std::move(guard); }
  // Once the window is closed no build starts any more (a command finishing late asks for one).
  void SetClosed(bool closed) { closed_ = closed; }
  // Hidden until a build needs it; may be nullptr.
  void SetProgressWindow(ProgressWindow* window) { progress_ = window; }

  QAction* reloadAction() const { return reload_; }
  // The three view styles, in their order (List, List with Images, Gallery); exclusive.
  QAction* styleAction(int style) const;

  // The status bar's counters, "Aircrafts Installed" and "Variations" (made once).
  QWidget* MakeCounters(QWidget* parent);
  QLabel* aircraftCount() const { return aircraftCount_; }
  QLabel* variationCount() const { return variationCount_; }
  // The list toolbar's style drop-down over the three style actions.
  QToolButton* MakeStyleButton(QWidget* parent) const;
  // The tree toolbar's "View" drop-down: the tree mode cannot be chosen, so it stays disabled.
  QToolButton* MakeTreeViewButton(QWidget* parent) const;

  // The status bar's "Making thumbnails: n of m" (made once; hidden while none are made).
  QWidget* MakeThumbnailProgress(QWidget* parent);
  // The background thumbnailer of the catalogue shown, while it works; else nullptr.
  CatalogueThumbnails* Thumbnails() const { return thumbnails_; }
  // Makes the thumbnails the last build left pending, in the background (after a build, and
  // after Options left the catalogue as it was).
  void StartThumbnails();
  // Stops it at once (Exit, Reload, Options); what it made stays in the cache.
  void StopThumbnails();
  // The variation's thumbnail before all others (its detail page is shown).
  void MakeThumbnailFirst(const std::optional<NodeRef>& ref);

  AircraftTree& Tree() { return tree_; }
  AircraftList& List() { return list_; }
  bool BuildRunning() const { return job_ != nullptr; }
  int ListSortMode() const { return list_.ListSortMode(); }
  bool SelectedItem(NodeRef& ref, QString& caption) const { return list_.SelectedItem(ref, caption); }
  std::optional<NodeRef> Selected() const;
  // The one selection query the window hands its commands: the current item and every
  // selected variation.
  Selection CurrentSelection() const;
  // Selects the first item the list shows (itemActivated), if any.
  void SelectFirstListed();
  // Selects the list's item of ref's variation, when listed (a refilled list numbers its
  // pictures afresh).
  void SelectItem(const NodeRef& ref);

 public Q_SLOTS:
  // Starts the build on a thread of its own and returns; the rest of the sequence runs when
  // the new catalogue arrives (or the build is cancelled).
  void Build();
  // Reload: asks first, then builds.
  void Reload();
  // Stops a running build at once: at start-up the catalogue stays empty, otherwise the one
  // shown before stays.
  void CancelBuild();
  // The same when the window closes: nothing more is shown.
  void StopBuild(bool closing);
  void UpdateTree(int mode);
  void TreeClick();
  // Back to what the tree selection lists (the search box was emptied): the filter ran on the
  // whole list, which is what no selection and the root list.
  // False when the tree selection lists nothing of its own (none, or the root).
  bool RelistTreeSelection();
  // Every aircraft; the counter says how many variations are listed.
  void ShowAll();
  // Every aircraft in style: the welcome page's list links.
  void ShowAllAs(int style);
  // Every aircraft, the selected variation still selected (and shown) where it was one.
  void ShowAllKeepingSelection();
  void SetListStyle(int style);
  // Lists the aircraft of a variation and selects it (report links).
  void SelectListVariation(int sectionIndex, int variationIndex);
  // Lists these aircraft, one group each, in the current style (a list put back after a
  // rebuild); airtype: every aircraft of the first one's airtype instead.
  void Relist(const std::vector<int>& sectionIndexes, bool airtype);

 Q_SIGNALS:
  // The list page is to be shown.
  void listPageWanted();
  // The list is about to be refilled from the tree (the search box empties).
  void aboutToRefill();
  // The list was refilled; selected says whether an item is still selected.
  void refilled(bool selected);
  // The commands' enabled state may have changed (selection, build started or ended).
  void stateChanged();
  // An item was clicked, or a key moved the selection.
  void itemActivated();
  void itemKeyReleased();
  // The new catalogue has been built and is about to replace the shown one.
  void buildHandedOver();
  // A build starts (after its first log line).
  void buildStarting();
  // The build has ended: completed, or cancelled; closing when the window goes.
  void buildEnded(bool completed, bool closing);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HandOver();
  void EndBuild(bool completed, bool closing);
  void Guarded(std::function<void()> proceed, std::function<void()> stayed = {});

  Catalogue& catalogue_;
  ini::IniFile& settings_;
  Widgets widgets_;
  AircraftTree tree_;
  AircraftList list_;
  LeaveGuard guard_;
  ProgressWindow* progress_ = nullptr;
  BackgroundBuild* job_ = nullptr;  // the running build; a child of this browser
  CatalogueThumbnails* thumbnails_ = nullptr;  // a child of this browser while it works
  ThumbnailProgress* thumbnailProgress_ = nullptr;
  qint64 progressRaised_ = 0;
  bool closed_ = false;
  QLabel* aircraftCount_ = nullptr;
  QLabel* variationCount_ = nullptr;
  QAction* reload_;
  QActionGroup* styles_;
};

}  // namespace hb
