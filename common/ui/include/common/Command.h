#pragma once
// The shape every feature of the main window has. A feature is handed a CommandContext (the
// window's parts it may use), makes its actions with the places each goes (AddAction) and
// says when each is enabled; the window keeps the list of features, places what they hand it
// and asks them all to update at once (UpdateActions). Work that runs behind the progress
// window goes through Run, between Begin and End, so a command is Busy exactly meanwhile.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/ItemRef.h"
#include "common/WorkBehindProgress.h"

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace hb {

class Command;
class Dialogs;
class ProgressSink;

// The catalogue browser's selection: the item the list's current row names (the one the detail
// page shows) and every selected variation as (aircraft index, variation index).
struct Selection {
  std::optional<NodeRef> current;
  QString caption;  // the current item's caption
  std::vector<std::pair<int, int>> variations;
  // The current item is a variation.
  bool HasVariation() const { return current && current->VariationIndex >= 0; }
};

// Commands that must not run at the same time (those writing the one undo store, those calling
// the one archive library): each waits while any of them is busy.
class CommandLane {
 public:
  void Join(const Command* command) { members_.push_back(command); }
  void Leave(const Command* command);
  bool Busy() const;

 private:
  std::vector<const Command*> members_;
};

// Where an action goes: a menu, a context menu, a toolbar, or the window alone (a shortcut).
// Positions sort within a place; their tens are groups, with a separator between two groups.
struct Spot {
  enum Place {
    FileMenu,
    EditMenu,
    ExtrasMenu,
    HelpMenu,
    ListMenu,
    CallsignMenu,
    MainToolBar,
    TreeToolBar,
    ListToolBar,
    Window,
  };
  Place place;
  int position;
};

// The window's parts a feature may use. Every member may be empty in a test.
struct CommandContext {
  QWidget* window = nullptr;  // parents the dialogs
  Dialogs* dialogs = nullptr;
  ProgressSink* progress = nullptr;
  // The one selection query (the browser's).
  std::function<Selection()> selection;
  // Runs proceed once an edited form has been settled (Save / Discard), or not at all.
  std::function<void(std::function<void()>)> settle;
  // The lane of the commands that write the undo store.
  std::shared_ptr<CommandLane> writers;
};

class Command : public QObject {
  Q_OBJECT

 public:
  // What the window places: an action, or a widget made for a toolbar.
  struct Entry {
    QAction* action = nullptr;
    std::function<QWidget*(QWidget* parent)> widget;
    QList<Spot> spots;
    std::function<bool()> enabled;  // beside the gate; empty = always
    bool duringBuild = false;       // stays on while a build runs
    bool waits = true;              // off while its lane is busy
  };

  // How a rebuild after a command finds the user's variation again: by its values (sections
  // were added, removed or renumbered) or by its file and number.
  enum class Keep { ByContent, ByNumber };

  explicit Command(CommandContext context, QObject* parent = nullptr);
  ~Command() override;

  const CommandContext& Context() const { return context_; }
  const std::vector<Entry>& Entries() const { return entries_; }

  // The one rule of enabling: idle (no build runs), the lane free, and the entry's own test.
  // Refresh first lets the command update its captions.
  void UpdateActions(bool idle);
  bool Idle() const { return idle_; }
  // True while the command's work runs (Begin to End).
  virtual bool Busy() const { return busy_; }
  // Joins a lane: its entries wait while any member is busy.
  void JoinLane(std::shared_ptr<CommandLane> lane);
  // The lane is free and no build runs: a command may start.
  bool Free() const;

  // The selection of the moment (empty without a query).
  Selection SelectionNow() const;

 Q_SIGNALS:
  // Busy or what an action shows changed: the window updates every action.
  void commandsChanged();
  // A command has ended (done, refused or cancelled).
  void finished();
  // A line for the status bar: what the command wrote.
  void statusMessage(const QString& text);
  // Files changed: the catalogue must be built again, keeping the user's place.
  void rebuildRequested(hb::Command::Keep keep);
  // A variation to show once rebuilt, by its file and the N of its section (before
  // rebuildRequested); number -1: the first variation below the folder cfg names.
  void variationWanted(const QString& cfg, int number);

 protected:
  // An action of text and object name placed at spots (its shortcuts, if any, in order).
  QAction* AddAction(const QString& text, const char* name, QList<Spot> spots,
                     std::function<bool()> enabled = {}, QList<QKeySequence> keys = {});
  // An action made elsewhere (a layout file, another object) placed the same way.
  Entry& Place(QAction* action, QList<Spot> spots, std::function<bool()> enabled = {});
  // A widget for a toolbar, made when the window places it.
  void PlaceWidget(std::function<QWidget*(QWidget* parent)> make, QList<Spot> spots);
  // Captions that follow the state (an undo naming its step); called before enabling.
  virtual void Refresh() {}

  // proceed once an edited form is settled (at once without a settle).
  void Settled(std::function<void()> proceed) const;

  // The worker skeleton: Begin marks the command busy; Run does work on a worker behind the
  // progress window (the log lines it writes are kept and written on the UI thread, in
  // order), then done on the UI thread; End marks it free again and says so.
  void Begin();
  void Run(const QString& headline, std::function<void()> work, std::function<void()> done,
           std::shared_ptr<std::atomic<bool>> cancel = {});
  void End();
  // Free again before End, for the questions that close a command.
  void Release() { busy_ = false; }
  // Waits for work still running (its end dropped); the command's members must outlive it.
  void StopWork() { worker_.reset(); }

  QWidget* window() const { return context_.window; }
  Dialogs& dialogs() const { return *context_.dialogs; }
  ProgressSink& progress() const { return *context_.progress; }

 private:
  CommandContext context_;
  std::vector<Entry> entries_;
  std::vector<std::shared_ptr<CommandLane>> lanes_;
  bool busy_ = false;
  bool idle_ = true;
  std::unique_ptr<WorkBehindProgress> worker_;
};

// Puts every entry of the features on its spots, in the order of their positions, with a
// separator between two groups; targets: the menu, toolbar or window of each place used.
void PlaceEntries(const std::vector<Command*>& features, const std::map<Spot::Place, QWidget*>& targets);

// Pops up a context menu; opened by a key, it starts on its first entry, which a screen reader
// then reads.
void PopUpMenu(QMenu* menu, const QPoint& pos, bool byKeyboard);

}  // namespace hb
