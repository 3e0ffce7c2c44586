// The shape of the window's commands: where the window puts what they hand it, the one rule of
// enabling (build gate, lane, the entry's own test) and the work behind the progress window.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <atomic>
#include <memory>

#include "common/Command.h"
#include "common/EventLog.h"
#include "common/ProgressWindow.h"

using namespace hb;

namespace {

class Probe : public Command {
 public:
  using Command::Command;
  using Command::AddAction;
  using Command::Begin;
  using Command::End;
  using Command::Place;
  using Command::PlaceWidget;
  using Command::Run;
};

QStringList Shown(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  return out;
}

}  // namespace

class CommandTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Two features' entries meet in one menu in the order of their positions, a separator
  // between two groups of ten; a widget goes only to a toolbar, an entry without spots nowhere.
  void entriesArePlacedByPositionAndGroup() {
    QMainWindow window;
    QMenu menu;
    QToolBar bar;
    Probe first{CommandContext()}, second{CommandContext()};
    first.AddAction(QStringLiteral("A"), "a", {{Spot::FileMenu, 20}, {Spot::MainToolBar, 10}});
    first.AddAction(QStringLiteral("Hidden"), "hidden", {});
    second.AddAction(QStringLiteral("B"), "b", {{Spot::FileMenu, 10}});
    second.AddAction(QStringLiteral("C"), "c", {{Spot::FileMenu, 21}, {Spot::Window, 10}});
    second.PlaceWidget([](QWidget* parent) {
      auto* w = new QWidget(parent);
      w->setObjectName(QStringLiteral("tool"));
      return w;
    }, {{Spot::MainToolBar, 20}});
    PlaceEntries({&first, &second},
                 {{Spot::FileMenu, &menu}, {Spot::MainToolBar, &bar}, {Spot::Window, &window}});
    QCOMPARE(Shown(menu.actions()), (QStringList{"b", "-", "a", "c"}));
    QCOMPARE(bar.actions().size(), 3);
    QCOMPARE(bar.actions().value(0)->objectName(), QStringLiteral("a"));
    QVERIFY(bar.actions().value(1)->isSeparator());
    QCOMPARE(bar.widgetForAction(bar.actions().value(2))->objectName(), QStringLiteral("tool"));
    QCOMPARE(Shown(window.actions()), QStringList{"c"});
  }

  // An entry is on when no build runs (or it stays on during one), no command of its lane is
  // busy (unless it never waits) and its own test passes.
  void enablingHasOneRule() {
    CommandContext context;
    context.writers = std::make_shared<CommandLane>();
    Probe writer(context), other(context), loose{CommandContext()};
    writer.JoinLane(context.writers);
    other.JoinLane(context.writers);
    bool selected = false;
    QAction* edit = other.AddAction(QStringLiteral("Edit"), "edit", {}, [&] { return selected; });
    QAction* plain = other.AddAction(QStringLiteral("Plain"), "plain", {});
    QAction* exit = loose.AddAction(QStringLiteral("Exit"), "exit", {});
    loose.Place(exit, {}).duringBuild = true;
    Command::Entry& free = other.Place(new QAction(&other), {});
    free.waits = false;
    const auto update = [&](bool idle) {
      for (Command* c : {static_cast<Command*>(&writer), static_cast<Command*>(&other),
                         static_cast<Command*>(&loose)})
        c->UpdateActions(idle);
    };
    update(true);
    QVERIFY(!edit->isEnabled());
    QVERIFY(plain->isEnabled());
    selected = true;
    update(true);
    QVERIFY(edit->isEnabled());
    QVERIFY(other.Free());
    update(false);  // a build runs
    QVERIFY(!edit->isEnabled() && !plain->isEnabled());
    QVERIFY(exit->isEnabled());
    QVERIFY(!other.Free());
    update(true);
    QSignalSpy changed(&writer, &Command::commandsChanged);
    writer.Begin();  // another of the lane works
    QCOMPARE(changed.size(), 1);
    update(true);
    QVERIFY(!edit->isEnabled() && !plain->isEnabled());
    QVERIFY(free.action->isEnabled());
    QVERIFY(!other.Free());
    QSignalSpy finished(&writer, &Command::finished);
    writer.End();
    QCOMPARE(finished.size(), 1);
    update(true);
    QVERIFY(edit->isEnabled() && plain->isEnabled());
  }

  // The work runs behind the progress window; the lines it logs are written on the UI thread,
  // in order, before its end runs there.
  void workRunsBehindTheProgressWindow() {
    ProgressWindow window;
    ProgressRelay progress;
    progress.SetWindow(&window);
    CommandContext context;
    context.progress = &progress;
    Probe command(context);
    QStringList seen;
    bool shown = false;
    const qint64 first = Log().LineCount();
    command.Begin();
    QVERIFY(command.Busy());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    command.Run(
        QStringLiteral("Working"),
        [cancel] {
          WriteLog(u"one");
          WriteLog(u"two");
          while (!cancel->load()) QThread::msleep(1);
        },
        [&] {
          seen = Log().LinesSince(first);
          shown = window.isVisible();
          command.End();
        },
        cancel);
    QVERIFY(window.isVisible());
    progress.Cancel();
    QTRY_VERIFY(!command.Busy());
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].endsWith(u"one") && seen[1].endsWith(u"two"));
    QVERIFY(!shown);
  }
};

QTEST_MAIN(CommandTest)
#include "CommandTest.moc"
