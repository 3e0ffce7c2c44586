/*
 * Runs the three commands on the selection, each along the same path. Pick sorts the selected
 * variations, the planning functions turn them into plans or a refusal, and the user is asked
 * once. Start then hands the plans to the worker, and a closing callback reports the outcome and
 * asks for a rebuild. The worker and the callback share one Outcome through a shared pointer, the
 * first filling it and the second reading it. Nothing is executed until every plan has been
 * accepted and the question answered with yes.
 */
#include "disable/DisableCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <optional>

#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/ProgressSink.h"
#include "disable/Disable.h"
#include "install/Install.h"
#include "text/inifile.h"
#include "undo/UndoStore.h"

namespace hb {
namespace {

// Free functions have no tr() of their own, so the titles name the class's context and are
// translated together with its other texts.
QString DisableTitle() { return QCoreApplication::translate("hb::DisableCommands", "Disable"); }
QString EnableTitle() { return QCoreApplication::translate("hb::DisableCommands", "Enable"); }
QString DisableAircraftTitle() {
  return QCoreApplication::translate("hb::DisableCommands", "Disable Aircraft");
}

}  // namespace

// The catalogue and the settings are held by reference and must outlive this object. A null store
// is replaced by a new one, so the workers can dereference store_ without a test.
DisableCommands::DisableCommands(CommandContext context, const Catalogue& catalogue,
                                 const ini::IniFile& settings,
                                 std::shared_ptr<undo::UndoStore> store, QObject* parent)
    : Command(std::move(context), parent),
      catalogue_(catalogue),
      settings_(settings),
      store_(store ? std::move(store) : std::make_shared<undo::UndoStore>()) {
  // Asks Context() because the parameter was moved into the base and may be empty by now.
  JoinLane(Context().writers);
  // Access keys unique within the list's menu and the Edit menu.
  disable = AddAction(tr("&Disable"), "actDisable",
                      {{Spot::EditMenu, 30}, {Spot::ListMenu, 60}, {Spot::TreeMenu, 10}},
                      [this] { return !picked_.live.empty(); });
  connect(disable, &QAction::triggered, this, &DisableCommands::Disable);
  // One action serves both kinds: disabled sections and whole disabled aircraft.
  enable = AddAction(tr("Enab&le"), "actEnable",
                     {{Spot::EditMenu, 31}, {Spot::ListMenu, 61}, {Spot::TreeMenu, 11}},
                     [this] { return !picked_.disabled.empty() || !picked_.disabledCfgs.isEmpty(); });
  connect(enable, &QAction::triggered, this, &DisableCommands::Enable);
  disableAircraft = AddAction(tr("Disable Air&craft"), "actDisableAircraft",
                              {{Spot::EditMenu, 32}, {Spot::ListMenu, 62}, {Spot::TreeMenu, 12}},
                              [this] { return !picked_.liveFolders.isEmpty(); });
  connect(disableAircraft, &QAction::triggered, this, &DisableCommands::DisableAircraft);
  UpdateActions(true);
}

// The closing callbacks use this object, so work is stopped while its members still exist; the
// base destructor runs after they are gone.
DisableCommands::~DisableCommands() { StopWork(); }

// Sorts by what can be done with each variation, so one may count twice. Two live variations and
// one disabled section of the same aircraft give two entries in `live`, one in `disabled` and one
// folder in `liveFolders`.
DisableCommands::Picked DisableCommands::Pick() const {
  Picked p;
  QSet<QString> folders, cfgs;
  for (const auto& [a, v] : SelectionNow().variations) {
    const TreeNode* node = catalogue_.Variation(a, v);
    // A selected variation the catalogue has no node for is passed over.
    if (!node) continue;
    const QString cfg = install::CfgOnDisk(node->AttributeText(u"FileName"));
    switch (DisabledOf(node)) {
      case DisabledKind::None:
        p.live.push_back({cfg, node->AttributeText(u"FileGroupIndex").toInt()});
        break;
      case DisabledKind::Section:
        // A negative index adds no section, but the break leaves only the switch, so the folder is
        // still counted below.
        if (const int index = DisabledIndexOf(node); index >= 0)
          p.disabled.push_back({cfg, std::size_t(index)});
        break;
      case DisabledKind::Aircraft:
        // Several selected variations of one disabled aircraft share its file, which is listed
        // once.
        if (!cfgs.contains(cfg)) {
          cfgs.insert(cfg);
          p.disabledCfgs << cfg;
        }
        // Skips the folder step: an aircraft already disabled must not be offered to Disable
        // Aircraft.
        continue;
    }
    const QString folder = QFileInfo(cfg).path();
    if (!folders.contains(folder)) {
      folders.insert(folder);
      p.liveFolders << folder;
    }
  }
  return p;
}

// Begin is paired with the End that each `done` callback calls first; a new callback has to do the
// same.
void DisableCommands::Start(const QString& title, std::function<void()> work,
                            std::function<void()> done) {
  Begin();
  Run(tr("%1. Please wait...").arg(title), std::move(work), std::move(done));
}

void DisableCommands::Disable() {
  if (!Free()) return;
  // Read afresh, not taken from picked_, which dates from the last update of the actions.
  const Picked picked = Pick();
  if (picked.live.empty()) return;
  WriteLog(u"Executing Disable");
  const disable::Plan plan = disable::PlanDisable(picked.live);
  if (!plan.refusal.isEmpty()) {
    WriteLog(u"Disable refused: %s", {plan.refusal});
    return dialogs().ShowMessage(window(), DisableTitle(), plan.refusal, Dialogs::Icon::Critical);
  }
  if (!dialogs().AskYesNo(window(), DisableTitle(),
                         tr("Disable these variations? The simulator no longer "
                                        "reads them; Enable brings them back.\n\n") +
                             plan.Question()))
    return;
  auto outcome = std::make_shared<disable::Outcome>();
  // The plan and the store pointer are captured by value, since this function returns while the
  // worker may still be running.
  Start(DisableTitle(), [plan, outcome, store = store_] { *outcome = disable::Execute(plan, *store); },
      [this, outcome] {
        End();
        if (!outcome->ok)
          dialogs().ShowMessage(window(), DisableTitle(), outcome->message, Dialogs::Icon::Critical);
        else
          Q_EMIT statusMessage(outcome->message);
        // A partly done run has changed files too, so it needs the rebuild even though it was
        // reported as an error.
        if (outcome->ok || outcome->partly) Q_EMIT rebuildRequested(Keep::ByContent);
      });
}

void DisableCommands::DisableAircraft() {
  if (!Free()) return;
  const Picked picked = Pick();
  if (picked.liveFolders.isEmpty()) return;
  WriteLog(u"Executing Disable Aircraft");
  const QString root = DisabledAircraftFolder(settings_);
  const QStringList searched = catalogue_.SearchFolders + catalogue_.SimulatorFolders;
  std::vector<disable::AircraftPlan> plans;
  QStringList questions;
  // All folders are planned before the question. One refusal drops the whole command: with three
  // folders and the second refused, none is moved.
  for (const QString& folder : picked.liveFolders) {
    disable::AircraftPlan plan = disable::PlanDisableAircraft(folder, root, searched);
    if (!plan.refusal.isEmpty()) {
      WriteLog(u"Disable Aircraft refused: %s", {plan.refusal});
      return dialogs().ShowMessage(window(), DisableAircraftTitle(), plan.refusal, Dialogs::Icon::Critical);
    }
    questions << plan.Question();
    plans.push_back(std::move(plan));
  }
  if (!dialogs().AskYesNo(window(), DisableAircraftTitle(), questions.join(QStringLiteral("\n\n"))))
    return;
  auto outcome = std::make_shared<disable::Outcome>();
  Start(DisableAircraftTitle(),
      [plans, outcome, store = store_] { *outcome = disable::Execute(plans, *store); },
      [this, outcome, plans] {
        End();
        if (!outcome->ok)
          dialogs().ShowMessage(window(), DisableAircraftTitle(), outcome->message, Dialogs::Icon::Critical);
        else
          Q_EMIT statusMessage(outcome->message);
        if (!outcome->ok && !outcome->partly) return;
        Q_EMIT rebuildRequested(Keep::ByContent);
        // Looks at the disk, since a partly done run may have moved only some folders. If two of
        // three are gone from their old place, two signals are sent.
        for (const disable::AircraftPlan& p : plans)
          if (!QFileInfo::exists(p.from)) Q_EMIT folderMoved(p.from, p.to);
      });
}

void DisableCommands::Enable() {
  if (!Free()) return;
  const Picked picked = Pick();
  if (picked.disabled.empty() && picked.disabledCfgs.isEmpty()) return;
  WriteLog(u"Executing Enable");
  const QString root = DisabledAircraftFolder(settings_);
  QStringList questions;
  // Stays empty when only whole aircraft are selected; the worker tests it to know whether there
  // are sections to enable.
  std::optional<disable::Plan> sections;
  if (!picked.disabled.empty()) {
    sections = disable::PlanEnable(picked.disabled);
    if (!sections->refusal.isEmpty()) {
      WriteLog(u"Enable refused: %s", {sections->refusal});
      return dialogs().ShowMessage(window(), EnableTitle(), sections->refusal, Dialogs::Icon::Critical);
    }
    questions << tr("Enable these variations? The simulator reads them again.\n\n") +
                     sections->Question();
  }
  std::vector<disable::AircraftPlan> aircraft;
  QSet<QString> from;
  // The refusal is tested before the duplicate check, so a refused file stops the command even if
  // its folder is already planned.
  for (const QString& cfg : picked.disabledCfgs) {
    disable::AircraftPlan plan = disable::PlanEnableAircraft(cfg, root);
    if (!plan.refusal.isEmpty()) {
      WriteLog(u"Enable refused: %s", {plan.refusal});
      return dialogs().ShowMessage(window(), EnableTitle(), plan.refusal, Dialogs::Icon::Critical);
    }
    if (from.contains(plan.from)) continue;  // two files of one folder
    from.insert(plan.from);
    questions << plan.Question();
    aircraft.push_back(std::move(plan));
  }
  if (!dialogs().AskYesNo(window(), EnableTitle(), questions.join(QStringLiteral("\n\n")))) return;
  auto outcome = std::make_shared<disable::Outcome>();
  Start(EnableTitle(),
      [sections, aircraft, outcome, store = store_] {
        if (sections) *outcome = disable::Execute(*sections, *store);
        // Sections go first, and if they fail the folders are left alone; the sections' outcome is
        // then the one reported.
        if (aircraft.empty() || (sections && !outcome->ok)) return;
        const disable::Outcome moved = disable::Execute(aircraft, *store);
        // Both steps went well: the sections' outcome stays and the folders' message is added to
        // it.
        if (sections && moved.ok) {
          outcome->message += QLatin1Char(' ') + moved.message;
        } else {
          // The sections were enabled: a refusal of the folders says so.
          if (sections) {
            // Kept aside because the next assignment overwrites the whole outcome, its message
            // included.
            const QString before = outcome->message;
            *outcome = moved;
            outcome->message = before + QLatin1Char(' ') + moved.message;
            // Set even if no folder was moved: the sections are already enabled, and without it
            // the callback would return before asking for the rebuild.
            outcome->partly = true;
          } else {
            *outcome = moved;
          }
        }
      },
      [this, outcome, aircraft] {
        End();
        if (!outcome->ok)
          dialogs().ShowMessage(window(), EnableTitle(), outcome->message, Dialogs::Icon::Critical);
        else
          Q_EMIT statusMessage(outcome->message);
        if (!outcome->ok && !outcome->partly) return;
        Q_EMIT rebuildRequested(Keep::ByContent);
        // Only whole aircraft change folders; enabled sections alone leave this list empty and
        // send no signal.
        for (const disable::AircraftPlan& p : aircraft)
          if (!QFileInfo::exists(p.from)) Q_EMIT folderMoved(p.from, p.to);
      });
}

}  // namespace hb
