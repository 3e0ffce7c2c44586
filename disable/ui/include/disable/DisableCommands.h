#pragma once
// Disable, Enable and Disable Aircraft on the list's selection, as the window shows them: the
// feature makes its actions, the window places them (the list's and the tree's context menus,
// the Edit menu). Each asks first, naming what moves where; the writes run on a worker behind
// the progress window and keep one undo step; then the catalogue is built again.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/WorkBehindProgress.h"

class QAction;
class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
class ProgressSink;
namespace ini {
class IniFile;
}
namespace undo {
class UndoStore;
}

class DisableCommands : public QObject {
  Q_OBJECT
 public:
  // The variations selected, as (aircraft, variation) positions in the catalogue.
  using SelectionQuery = std::function<std::vector<std::pair<int, int>>()>;

  DisableCommands(const Catalogue& catalogue, const ini::IniFile& settings, QWidget* window,
                  Dialogs& dialogs, ProgressSink& progress, SelectionQuery selection,
                  std::shared_ptr<undo::UndoStore> store, QObject* parent = nullptr);
  ~DisableCommands() override;

  // Object names actDisable, actEnable, actDisableAircraft.
  QAction* disable = nullptr;
  QAction* enable = nullptr;
  QAction* disableAircraft = nullptr;
  QList<QAction*> Actions() const { return {disable, enable, disableAircraft}; }

  // free: no build and no other writing command runs; the selection decides the rest.
  void UpdateActions(bool free);
  bool Busy() const { return busy_; }

 public Q_SLOTS:
  void Disable();
  void Enable();
  void DisableAircraft();

 Q_SIGNALS:
  void rebuildRequested();
  // An aircraft's folder moved (emitted after rebuildRequested, before the rebuild ends).
  void folderMoved(const QString& from, const QString& to);
  void commandsChanged();
  void statusMessage(const QString& text);

 private:
  struct Picked;
  Picked Pick() const;
  void Run(const QString& title, std::function<void()> work, std::function<void()> done);
  void End();

  const Catalogue& catalogue_;
  const ini::IniFile& settings_;
  QWidget* window_;
  Dialogs& dialogs_;
  SelectionQuery selection_;
  std::shared_ptr<undo::UndoStore> store_;
  bool busy_ = false;
  bool free_ = true;
  WorkBehindProgress worker_;  // last: its end waits for work that uses the members above
};

}  // namespace hb
