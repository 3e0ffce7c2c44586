#include "common/Command.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QStringList>
#include <algorithm>

#include "common/EventLog.h"

namespace hb {

bool CommandLane::Busy() const {
  for (const Command* c : members_)
    if (c->Busy()) return true;
  return false;
}

void CommandLane::Leave(const Command* command) {
  members_.erase(std::remove(members_.begin(), members_.end(), command), members_.end());
}

Command::Command(CommandContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

Command::~Command() {
  for (const auto& lane : lanes_) lane->Leave(this);
}

QAction* Command::AddAction(const QString& text, const char* name, QList<Spot> spots,
                            std::function<bool()> enabled, QList<QKeySequence> keys) {
  auto* a = new QAction(text, this);
  a->setObjectName(QString::fromLatin1(name));
  if (!keys.isEmpty()) a->setShortcuts(keys);
  Place(a, std::move(spots), std::move(enabled));
  return a;
}

Command::Entry& Command::Place(QAction* action, QList<Spot> spots, std::function<bool()> enabled) {
  Entry e;
  e.action = action;
  e.spots = std::move(spots);
  e.enabled = std::move(enabled);
  entries_.push_back(std::move(e));
  return entries_.back();
}

void Command::PlaceWidget(std::function<QWidget*(QWidget*)> make, QList<Spot> spots) {
  Entry e;
  e.widget = std::move(make);
  e.spots = std::move(spots);
  entries_.push_back(std::move(e));
}

void Command::JoinLane(std::shared_ptr<CommandLane> lane) {
  if (!lane) return;
  lane->Join(this);
  lanes_.push_back(std::move(lane));
}

bool Command::Free() const {
  if (!idle_ || Busy()) return false;
  for (const auto& lane : lanes_)
    if (lane->Busy()) return false;
  return true;
}

void Command::UpdateActions(bool idle) {
  idle_ = idle;
  Refresh();
  bool laneBusy = Busy();
  for (const auto& lane : lanes_) laneBusy = laneBusy || lane->Busy();
  for (const Entry& e : entries_) {
    if (!e.action) continue;
    const bool on = (idle || e.duringBuild) && !(e.waits && laneBusy) && (!e.enabled || e.enabled());
    e.action->setEnabled(on);
  }
}

Selection Command::SelectionNow() const { return context_.selection ? context_.selection() : Selection(); }

void Command::Settled(std::function<void()> proceed) const {
  if (context_.settle) return context_.settle(std::move(proceed));
  proceed();
}

void Command::Begin() {
  busy_ = true;
  UpdateActions(idle_);
  Q_EMIT commandsChanged();  // the lane's other commands wait
}

void Command::End() {
  busy_ = false;
  UpdateActions(idle_);
  Q_EMIT commandsChanged();
  Q_EMIT finished();
}

void Command::Run(const QString& headline, std::function<void()> work, std::function<void()> done,
                  std::shared_ptr<std::atomic<bool>> cancel) {
  if (!worker_) worker_ = std::make_unique<WorkBehindProgress>(this, *context_.progress);
  auto lines = std::make_shared<QStringList>();
  worker_->Run(
      headline,
      [work = std::move(work), lines] {
        LogRedirect redirect([lines](const QString& m) { *lines << m; });
        work();
      },
      [lines, done = std::move(done)] {
        for (const QString& l : *lines) WriteLogMessage(l);
        lines->clear();
        done();
      },
      std::move(cancel));
}

void PlaceEntries(const std::vector<Command*>& features, const std::map<Spot::Place, QWidget*>& targets) {
  std::map<Spot::Place, std::vector<std::pair<int, const Command::Entry*>>> placed;
  for (Command* feature : features)
    for (const Command::Entry& e : feature->Entries())
      for (const Spot& spot : e.spots) placed[spot.place].emplace_back(spot.position, &e);
  for (auto& [place, entries] : placed) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* target = targets.at(place);
    auto* menu = qobject_cast<QMenu*>(target);
    auto* bar = qobject_cast<QToolBar*>(target);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& [position, e] = entries[i];
      if (i > 0 && position / 10 != entries[i - 1].first / 10) {
        if (menu) menu->addSeparator();
        if (bar) bar->addSeparator();
      }
      if (e->widget && bar)
        bar->addWidget(e->widget(bar));
      else if (e->action)
        target->addAction(e->action);
    }
  }
}

void PopUpMenu(QMenu* menu, const QPoint& pos, bool byKeyboard) {
  menu->popup(pos);
  if (!byKeyboard) return;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible() && a->isEnabled()) {
      menu->setActiveAction(a);
      break;
    }
}

}  // namespace hb
