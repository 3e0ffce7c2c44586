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

QString DisableTitle() { return QCoreApplication::translate("hb::DisableCommands", "Disable"); }
QString EnableTitle() { return QCoreApplication::translate("hb::DisableCommands", "Enable"); }
QString DisableAircraftTitle() {
  return QCoreApplication::translate("hb::DisableCommands", "Disable Aircraft");
}

QString Attr(const TreeNode* node, const char16_t* name) { return node->AttributeText(name); }

// Lines a worker writes go to the log on the UI thread, in order.
struct Lines {
  QStringList lines;
  void Flush() {
    for (const QString& l : lines) WriteLogMessage(l);
    lines.clear();
  }
};

}  // namespace

// What the selection holds, by what each command does with it.
struct DisableCommands::Picked {
  std::vector<disable::SectionRef> live;       // sections the simulator reads
  std::vector<disable::DisabledRef> disabled;  // sections kept beside aircraft.cfg
  QStringList liveFolders;                     // aircraft folders the simulator sees
  QStringList disabledCfgs;                    // aircraft.cfg of disabled aircraft
};

DisableCommands::DisableCommands(const Catalogue& catalogue, const ini::IniFile& settings,
                                 QWidget* window, Dialogs& dialogs, ProgressSink& progress,
                                 SelectionQuery selection, std::shared_ptr<undo::UndoStore> store,
                                 QObject* parent)
    : QObject(parent),
      catalogue_(catalogue),
      settings_(settings),
      window_(window),
      dialogs_(dialogs),
      selection_(std::move(selection)),
      store_(store ? std::move(store) : std::make_shared<undo::UndoStore>()),
      worker_(this, progress) {
  auto make = [this](const QString& text, const char* name, void (DisableCommands::*slot)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Access keys unique within the list's menu and the Edit menu.
  disable = make(tr("&Disable"), "actDisable", &DisableCommands::Disable);
  enable = make(tr("Enab&le"), "actEnable", &DisableCommands::Enable);
  disableAircraft =
      make(tr("Disable Air&craft"), "actDisableAircraft", &DisableCommands::DisableAircraft);
  UpdateActions(true);
}

DisableCommands::~DisableCommands() = default;

DisableCommands::Picked DisableCommands::Pick() const {
  Picked p;
  if (!selection_) return p;
  QSet<QString> folders, cfgs;
  for (const auto& [a, v] : selection_()) {
    const TreeNode* node = catalogue_.Variation(a, v);
    if (!node) continue;
    const QString cfg = install::CfgOnDisk(Attr(node, u"FileName"));
    switch (DisabledOf(node)) {
      case DisabledKind::None:
        p.live.push_back({cfg, Attr(node, u"FileGroupIndex").toInt()});
        break;
      case DisabledKind::Section:
        if (const int index = DisabledIndexOf(node); index >= 0)
          p.disabled.push_back({cfg, std::size_t(index)});
        break;
      case DisabledKind::Aircraft:
        if (!cfgs.contains(cfg)) {
          cfgs.insert(cfg);
          p.disabledCfgs << cfg;
        }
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

void DisableCommands::UpdateActions(bool free) {
  free_ = free;
  const bool on = free && !busy_;
  const Picked p = on ? Pick() : Picked();
  disable->setEnabled(on && !p.live.empty());
  enable->setEnabled(on && (!p.disabled.empty() || !p.disabledCfgs.isEmpty()));
  disableAircraft->setEnabled(on && !p.liveFolders.isEmpty());
}

void DisableCommands::Run(const QString& title, std::function<void()> work,
                          std::function<void()> done) {
  busy_ = true;
  UpdateActions(free_);
  Q_EMIT commandsChanged();
  auto lines = std::make_shared<Lines>();
  worker_.Run(
      tr("%1. Please wait...").arg(title),
      [work = std::move(work), lines] {
        LogRedirect redirect([lines](const QString& m) { lines->lines << m; });
        work();
      },
      [lines, done = std::move(done)] {
        lines->Flush();
        done();
      });
}

void DisableCommands::End() {
  busy_ = false;
  UpdateActions(free_);
  Q_EMIT commandsChanged();
}

void DisableCommands::Disable() {
  if (busy_ || !free_) return;
  const Picked picked = Pick();
  if (picked.live.empty()) return;
  WriteLog(u"Executing Disable");
  const disable::Plan plan = disable::PlanDisable(picked.live);
  if (!plan.refusal.isEmpty()) {
    WriteLog(u"Disable refused: %s", {plan.refusal});
    return dialogs_.ShowMessage(window_, DisableTitle(), plan.refusal, Dialogs::Icon::Critical);
  }
  if (!dialogs_.AskYesNo(window_, DisableTitle(),
                         tr("Disable these variations? The simulator no longer "
                                        "reads them; Enable brings them back.\n\n") +
                             plan.Question()))
    return;
  auto outcome = std::make_shared<disable::Outcome>();
  Run(DisableTitle(), [plan, outcome, store = store_] { *outcome = disable::Execute(plan, *store); },
      [this, outcome] {
        End();
        if (!outcome->ok)
          dialogs_.ShowMessage(window_, DisableTitle(), outcome->message, Dialogs::Icon::Critical);
        else
          Q_EMIT statusMessage(outcome->message);
        if (outcome->ok || outcome->partly) Q_EMIT rebuildRequested();
      });
}

void DisableCommands::DisableAircraft() {
  if (busy_ || !free_) return;
  const Picked picked = Pick();
  if (picked.liveFolders.isEmpty()) return;
  WriteLog(u"Executing Disable Aircraft");
  const QString root = DisabledAircraftFolder(settings_);
  const QStringList searched = catalogue_.SearchFolders + catalogue_.SimulatorFolders;
  std::vector<disable::AircraftPlan> plans;
  QStringList questions;
  for (const QString& folder : picked.liveFolders) {
    disable::AircraftPlan plan = disable::PlanDisableAircraft(folder, root, searched);
    if (!plan.refusal.isEmpty()) {
      WriteLog(u"Disable Aircraft refused: %s", {plan.refusal});
      return dialogs_.ShowMessage(window_, DisableAircraftTitle(), plan.refusal, Dialogs::Icon::Critical);
    }
    questions << plan.Question();
    plans.push_back(std::move(plan));
  }
  if (!dialogs_.AskYesNo(window_, DisableAircraftTitle(), questions.join(QStringLiteral("\n\n"))))
    return;
  auto outcome = std::make_shared<disable::Outcome>();
  Run(DisableAircraftTitle(),
      [plans, outcome, store = store_] { *outcome = disable::Execute(plans, *store); },
      [this, outcome, plans] {
        End();
        if (!outcome->ok)
          dialogs_.ShowMessage(window_, DisableAircraftTitle(), outcome->message, Dialogs::Icon::Critical);
        else
          Q_EMIT statusMessage(outcome->message);
        if (!outcome->ok && !outcome->partly) return;
        Q_EMIT rebuildRequested();
        for (const disable::AircraftPlan& p : plans)
          if (!QFileInfo::exists(p.from)) Q_EMIT folderMoved(p.from, p.to);
      });
}

void DisableCommands::Enable() {
  if (busy_ || !free_) return;
  const Picked picked = Pick();
  if (picked.disabled.empty() && picked.disabledCfgs.isEmpty()) return;
  WriteLog(u"Executing Enable");
  const QString root = DisabledAircraftFolder(settings_);
  QStringList questions;
  std::optional<disable::Plan> sections;
  if (!picked.disabled.empty()) {
    sections = disable::PlanEnable(picked.disabled);
    if (!sections->refusal.isEmpty()) {
      WriteLog(u"Enable refused: %s", {sections->refusal});
      return dialogs_.ShowMessage(window_, EnableTitle(), sections->refusal, Dialogs::Icon::Critical);
    }
    questions << tr("Enable these variations? The simulator reads them again.\n\n") +
                     sections->Question();
  }
  std::vector<disable::AircraftPlan> aircraft;
  QSet<QString> from;
  for (const QString& cfg : picked.disabledCfgs) {
    disable::AircraftPlan plan = disable::PlanEnableAircraft(cfg, root);
    if (!plan.refusal.isEmpty()) {
      WriteLog(u"Enable refused: %s", {plan.refusal});
      return dialogs_.ShowMessage(window_, EnableTitle(), plan.refusal, Dialogs::Icon::Critical);
    }
    if (from.contains(plan.from)) continue;  // two files of one folder
    from.insert(plan.from);
    questions << plan.Question();
    aircraft.push_back(std::move(plan));
  }
  if (!dialogs_.AskYesNo(window_, EnableTitle(), questions.join(QStringLiteral("\n\n")))) return;
  auto outcome = std::make_shared<disable::Outcome>();
  Run(EnableTitle(),
      [sections, aircraft, outcome, store = store_] {
        if (sections) *outcome = disable::Execute(*sections, *store);
        if (aircraft.empty() || (sections && !outcome->ok)) return;
        const disable::Outcome moved = disable::Execute(aircraft, *store);
        if (sections && moved.ok) {
          outcome->message += QLatin1Char(' ') + moved.message;
        } else {
          // The sections were enabled: a refusal of the folders says so.
          if (sections) {
            const QString before = outcome->message;
            *outcome = moved;
            outcome->message = before + QLatin1Char(' ') + moved.message;
            outcome->partly = true;
          } else {
            *outcome = moved;
          }
        }
      },
      [this, outcome, aircraft] {
        End();
        if (!outcome->ok)
          dialogs_.ShowMessage(window_, EnableTitle(), outcome->message, Dialogs::Icon::Critical);
        else
          Q_EMIT statusMessage(outcome->message);
        if (!outcome->ok && !outcome->partly) return;
        Q_EMIT rebuildRequested();
        for (const disable::AircraftPlan& p : aircraft)
          if (!QFileInfo::exists(p.from)) Q_EMIT folderMoved(p.from, p.to);
      });
}

}  // namespace hb
