#pragma once
// Disable, Enable and Disable Aircraft on the list's selection, as the window shows them: the
// feature makes its actions, the window places them (the list's and the tree's context menus,
// the Edit menu). Each asks first, naming what moves where; the writes run on a worker behind
// the progress window and keep one undo step; then the catalogue is built again.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "common/Command.h"
#include "disable/Disable.h"

class QAction;

namespace hb {

class Catalogue;
namespace ini {
class IniFile;
}
namespace undo {
class UndoStore;
}

class DisableCommands : public Command {
  Q_OBJECT
 public:
  // Acts on the context's selected variations; joins the lane of the undo store's writers.
  DisableCommands(CommandContext context, const Catalogue& catalogue, const ini::IniFile& settings,
                  std::shared_ptr<undo::UndoStore> store, QObject* parent = nullptr);
  ~DisableCommands() override;

  // Object names actDisable, actEnable, actDisableAircraft.
  QAction* disable = nullptr;
  QAction* enable = nullptr;
  QAction* disableAircraft = nullptr;
  QList<QAction*> Actions() const { return {disable, enable, disableAircraft}; }

 public Q_SLOTS:
  void Disable();
  void Enable();
  void DisableAircraft();

 Q_SIGNALS:
  // An aircraft's folder moved (emitted after rebuildRequested, before the rebuild ends).
  void folderMoved(const QString& from, const QString& to);

 private:
  // What the selection holds, by what each command does with it.
  struct Picked {
    std::vector<disable::SectionRef> live;       // sections the simulator reads
    std::vector<disable::DisabledRef> disabled;  // sections kept beside aircraft.cfg
    QStringList liveFolders;                     // aircraft folders the simulator sees
    QStringList disabledCfgs;                    // aircraft.cfg of disabled aircraft
  };
  Picked Pick() const;
  // The selection is read once per update, for the three actions.
  void Refresh() override { picked_ = Idle() ? Pick() : Picked(); }
  void Start(const QString& title, std::function<void()> work, std::function<void()> done);

  const Catalogue& catalogue_;
  const ini::IniFile& settings_;
  std::shared_ptr<undo::UndoStore> store_;
  Picked picked_;
};

}  // namespace hb
