/*
 * Puts the Undo, Redo and History actions and the History window in front of one UndoStore. Undo,
 * Redo and Undo to Here each hand a job to Start, which runs it on the worker; the job talks to
 * the store and records the result in an Outcome. Finish then reads that Outcome: it shows a
 * message or asks a question, refills the open window and requests a rebuild if something was
 * written. Dropping a single step skips the worker and changes the store directly, so it is
 * refused while work is running. The window holds no store of its own: it is filled on demand and
 * reports the chosen step's id through signals.
 */
#include "undo/HistoryCommand.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeySequence>
#include <QLocale>
#include <QPushButton>

#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "ui_HistoryDialog.h"
#include "undo/FileStep.h"
#include "undo/UndoStore.h"

namespace hb {
namespace {

QString UndoTitle() { return QCoreApplication::translate("hb::HistoryCommand", "Undo"); }
QString RedoTitle() { return QCoreApplication::translate("hb::HistoryCommand", "Redo"); }

// Builds the "what it touched" text: at most two paths per group, then a count of the rest. A step
// with files a, b, c and one added folder d gives "3 files: a, b and 1 more; folder d". Added and
// trashed folders are counted together, and a step with neither files nor folders gives an empty
// string.
QString Touched(const undo::UndoStep& step) {
  QStringList parts;
  auto names = [](const QStringList& paths) {
    QStringList shown;
    for (const QString& p : paths.mid(0, 2)) shown << QDir::toNativeSeparators(p);
    QString text = shown.join(QStringLiteral(", "));
    if (paths.size() > 2) text += QCoreApplication::translate("hb::HistoryCommand", " and %1 more").arg(paths.size() - 2);
    return text;
  };
  QStringList files, folders;
  for (const auto& f : step.files) files << f.path;
  for (const auto& a : step.added) folders << a.path;
  for (const auto& t : step.trashed) folders << t.original;
  if (!files.isEmpty())
    parts << (files.size() == 1 ? QCoreApplication::translate("hb::HistoryCommand", "file %1") : QCoreApplication::translate("hb::HistoryCommand", "%2 files: %1"))
                 .arg(names(files))
                 .arg(files.size());
  if (!folders.isEmpty())
    parts << (folders.size() == 1 ? QCoreApplication::translate("hb::HistoryCommand", "folder %1") : QCoreApplication::translate("hb::HistoryCommand", "%2 folders: %1"))
                 .arg(names(folders))
                 .arg(folders.size());
  return parts.join(QStringLiteral("; "));
}

QString StateText(const undo::StepState& state) {
  switch (state.kind) {
    case undo::StepState::Ready:
      return QCoreApplication::translate("hb::HistoryCommand", "Can be undone");
    case undo::StepState::Changed:
      return QCoreApplication::translate("hb::HistoryCommand", "Refused: %1 %2").arg(QDir::toNativeSeparators(state.what), state.reason);
    case undo::StepState::Gone:
      return QCoreApplication::translate("hb::HistoryCommand", "Gone: %1 %2; can only be dropped")
          .arg(QDir::toNativeSeparators(state.what), state.reason);
  }
  // Reached only if kind holds none of the three values above. With no default case, compilers can
  // warn when a new kind is added and not handled here.
  return {};
}

// Whether undoing or redoing the step adds, removes or renumbers sections.
bool SectionsMove(const undo::UndoStep& step) {
  // A renumbering is recognised only by the start of its command text, case included, so rewording
  // that command would change the answer here and with it how the user's place is kept.
  return !step.added.empty() || !step.trashed.empty() ||
         step.command.startsWith(QLatin1String("Renumber"));
}

}  // namespace

// What a job leaves for Finish. The worker fills it in and Finish reads it afterwards, so the two
// never need a lock as long as nothing else touches it in between.
struct HistoryCommand::Outcome {
  bool changed = false;  // something was written: the catalogue is built again
  // Picks how the place is kept on rebuild: by content when sections may have moved, as an old
  // number could then belong to another section, otherwise by number.
  bool sectionsMoved = false;
  QString title;
  QString message;       // shown when not empty
  // Chooses only the icon, warning or information; the message itself is shown either way.
  bool failed = false;
  QString goneId;        // the newest step is gone: offered to be dropped
};

// A null store is replaced by a fresh one, so store_ is never null and the other methods use it
// without a test.
HistoryCommand::HistoryCommand(CommandContext context, std::shared_ptr<undo::UndoStore> store,
                               QObject* parent)
    : Command(std::move(context), parent),
      store_(store ? std::move(store) : std::make_shared<undo::UndoStore>()) {
  JoinLane(Context().writers);
  undo = AddAction(tr("&Undo"), "actUndo", {{Spot::EditMenu, 10}},
                   [this] { return canUndo_; }, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
  connect(undo, &QAction::triggered, this, &HistoryCommand::Undo);
  redo = AddAction(tr("&Redo"), "actRedo", {{Spot::EditMenu, 11}},
                   [this] { return canRedo_; },
                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  connect(redo, &QAction::triggered, this, &HistoryCommand::Redo);
  history = AddAction(tr("&History..."), "actHistory", {{Spot::EditMenu, 20}});
  connect(history, &QAction::triggered, this, &HistoryCommand::ShowHistory);
  UpdateActions(true);
}

HistoryCommand::~HistoryCommand() {
  // Work is stopped before the window is deleted, because Finish uses dialog_.
  StopWork();
  delete dialog_;
}

void HistoryCommand::Refresh() {
  if (Busy()) {  // the store is being written on the worker
    if (dialog_) dialog_->SetFree(false);
    return;
  }
  const QString version = store_->Version();
  // The captions are read again only when the store's version has moved on, which spares two
  // lookups on each refresh. canUndo_ and canRedo_ are set in the same pass, so the enabled state
  // and the caption describe the same step.
  if (version != shownVersion_) {
    shownVersion_ = version;
    const auto next = store_->Peek();
    // The leading ampersand makes the caption's first letter the menu's keyboard mnemonic.
    undo->setText(next ? QStringLiteral("&") + undo::UndoCaption(*next) : tr("&Undo"));
    canUndo_ = next.has_value();
    const auto again = store_->NextRedo();
    redo->setText(again ? QStringLiteral("&") + undo::RedoCaption(*again) : tr("&Redo"));
    canRedo_ = again.has_value();
  }
  if (dialog_) dialog_->SetFree(Free());
}

// Shared path of the three worker jobs. A request made while the command is not free is silently
// ignored. The Outcome is held by both lambdas, so it outlives this call and lasts until Finish
// has run.
void HistoryCommand::Start(const QString& headline, std::function<void(Outcome&)> work) {
  if (!Free()) return;
  Begin();
  auto out = std::make_shared<Outcome>();
  Run(
      headline, [out, work = std::move(work)] { work(*out); },
      [this, out] { Finish(*out); });
}

// Ends a job. A gone step takes precedence over a plain message: its text becomes the start of the
// question, and the step is dropped only on a yes. The window is refilled after that, so the list
// already lacks a step dropped here. The rebuild request comes last, after End.
void HistoryCommand::Finish(const Outcome& out) {
  Release();
  if (!out.goneId.isEmpty()) {
    if (dialogs().AskYesNo(window(), out.title,
                          out.message + tr("\n\nDrop it from the history? The steps "
                                                       "below it stay.")))
      store_->Drop(out.goneId);
  } else if (!out.message.isEmpty()) {
    dialogs().ShowMessage(window(), out.title, out.message,
                         out.failed ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
  }
  if (dialog_) dialog_->Fill(*store_);
  End();
  if (out.changed) Q_EMIT rebuildRequested(out.sectionsMoved ? Keep::ByContent : Keep::ByNumber);
}

void HistoryCommand::Undo() {
  const auto next = store_->Peek();
  if (!next) return;
  const QString caption = undo::UndoCaption(*next);
  WriteLog(u"Executing %s", {caption});
  Start(tr("Undoing. Please wait..."), [store = store_, id = next->id, caption](Outcome& out) {
    out.title = UndoTitle();
    // The step is read again by id on the worker; only its id and caption were carried over from
    // the peek above.
    const auto step = store->Step(id);
    if (!step) {
      out.failed = true;
      out.message = tr("%1 cannot be read any more. Nothing was changed.").arg(caption);
      return;
    }
    const undo::StepState state = store->Check(*step);
    if (state.kind == undo::StepState::Gone) {
      // failed stays false and nothing is undone: Finish sees goneId and asks about dropping the
      // step.
      out.goneId = id;
      out.message = tr("%1 cannot be undone: %2 %3.")
                        .arg(step->command, QDir::toNativeSeparators(state.what), state.reason);
      return;
    }
    out.sectionsMoved = SectionsMove(*step);
    const undo::UndoResult r = store->UndoLast();
    // A step undone only in part has still written something. With done false and partly true the
    // user gets the warning and the catalogue is rebuilt as well. After a full success the message
    // stays empty, so no box appears.
    out.changed = r.done || r.partly;
    if (!r.done) {
      out.failed = true;
      out.message = r.message;
    }
    WriteLogMessageFromAnyThread(caption + QStringLiteral(": ") + r.message);
  });
}

void HistoryCommand::Redo() {
  const auto next = store_->NextRedo();
  if (!next) return;
  const QString caption = undo::RedoCaption(*next);
  WriteLog(u"Executing %s", {caption});
  // Whether sections move is worked out from the peeked step before the job starts. Unlike Undo
  // there is no check for a gone step here; the store's own result decides.
  Start(tr("Redoing. Please wait..."), [store = store_, caption, moves = SectionsMove(*next)](Outcome& out) {
    out.title = RedoTitle();
    out.sectionsMoved = moves;
    const undo::UndoResult r = store->Redo();
    out.changed = r.done || r.partly;
    if (!r.done) {
      out.failed = true;
      out.message = r.message;
    }
    WriteLogMessageFromAnyThread(caption + QStringLiteral(": ") + r.message);
  });
}

// Works from the newest step downwards until the chosen one has been dealt with. With A, B, C
// newest first, C chosen and B gone, A is undone, B dropped and C undone; the message then reads
// "Undone: A, C." followed by a line naming B with the reason.
void HistoryCommand::UndoTo(const QString& id) {
  if (id.isEmpty()) return;
  WriteLog(u"Executing Undo to Here");
  Start(tr("Undoing. Please wait..."), [store = store_, id](Outcome& out) {
    out.title = UndoTitle();
    QStringList done, passed;
    for (;;) {
      const auto next = store->Peek();
      if (!next) break;
      const undo::StepState state = store->Check(*next);
      if (state.kind == undo::StepState::Gone) {
        // It can never be undone; it must not stand in the way of the steps below it.
        passed << QStringLiteral("%1 (%2 %3)").arg(next->command,
                                                   QDir::toNativeSeparators(state.what), state.reason);
        store->Drop(next->id);
      } else {
        // Gathered over all steps and before the undo, so one step that moves sections is enough,
        // even if its undo stops partway.
        out.sectionsMoved = out.sectionsMoved || SectionsMove(*next);
        const undo::UndoResult r = store->UndoLast();
        out.changed = out.changed || r.done || r.partly;
        if (!r.done) {
          out.failed = true;
          out.message = r.message;
          // A refused step ends the run, since UndoLast would meet the same step again. Steps
          // undone before it stay undone and are listed above the failure message.
          break;
        }
        done << next->command;
      }
      // Compared after the step was handled, so the chosen step is itself undone or dropped.
      if (next->id == id) break;
    }
    QStringList lines;
    if (!done.isEmpty()) lines << QCoreApplication::translate("hb::HistoryCommand", "Undone: %1.").arg(done.join(QStringLiteral(", ")));
    if (!passed.isEmpty())
      lines << QCoreApplication::translate("hb::HistoryCommand", "Dropped, their saved things being gone: %1.")
                   .arg(passed.join(QStringLiteral(", ")));
    if (!out.message.isEmpty()) lines << out.message;
    out.message = lines.join(u'\n');
    WriteLogMessageFromAnyThread(QStringLiteral("Undo to Here: ") + out.message);
  });
}

// Runs on the calling thread, so it must not overlap a job that is writing the store. No rebuild
// is requested, as only the history changes, not the user's files.
void HistoryCommand::DropStep(const QString& id) {
  if (Busy() || id.isEmpty()) return;
  const auto step = store_->Step(id);
  if (!step) return;
  if (!dialogs().AskYesNo(window(), tr("History"),
                         tr("Drop %1 from the history? It cannot be undone then; "
                                        "nothing else changes.")
                             .arg(step->command)))
    return;
  WriteLog(u"Dropping the undo step %s", {step->command});
  store_->Drop(id);
  if (dialog_) dialog_->Fill(*store_);
  UpdateActions(Idle());
  Q_EMIT commandsChanged();
}

// Keeps at most one window: a second call refills the open one and brings it to the front.
void HistoryCommand::ShowHistory() {
  if (!dialog_) {
    dialog_ = new HistoryDialog(window());
    connect(dialog_, &HistoryDialog::undoToWanted, this, &HistoryCommand::UndoTo);
    connect(dialog_, &HistoryDialog::dropWanted, this, &HistoryCommand::DropStep);
    connect(dialog_, &QDialog::finished, this, [this] {
      // Deletion is deferred because the dialog is still emitting its own signal. Clearing dialog_
      // at once makes Refresh and Finish skip the closed window.
      dialog_->deleteLater();
      dialog_ = nullptr;
    });
  }
  dialog_->Fill(*store_);
  dialog_->SetFree(Free());
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

// ---- the window

HistoryDialog::HistoryDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::HistoryDialog>()) {
  ui_->setupUi(this);
  QHeaderView* header = ui_->steps->header();
  // The spare width goes to column 2, the paths; with this left on, the last column would take a
  // share of it.
  header->setStretchLastSection(false);
  for (int column : {0, 1, 3, 4}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(2, QHeaderView::Stretch);
  connect(ui_->steps, &QTreeWidget::currentItemChanged, this, &HistoryDialog::UpdateButtons);
  connect(ui_->undoToHere, &QPushButton::clicked, this,
          [this] { Q_EMIT undoToWanted(ChosenId()); });
  connect(ui_->dropStep, &QPushButton::clicked, this, [this] { Q_EMIT dropWanted(ChosenId()); });
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::Fill(const undo::UndoStore& store) {
  // Read before the list is cleared, as clearing loses the current row. If that step is no longer
  // listed, the first row is chosen instead.
  const QString chosen = ChosenId();
  ui_->steps->clear();
  const QLocale locale;
  for (const undo::StepInfo& info : store.History()) {
    auto* item = new QTreeWidgetItem(
        {locale.toString(info.time.toLocalTime(), QLocale::ShortFormat), info.step.command,
         Touched(info.step), locale.formattedDataSize(qint64(info.bytes)), StateText(info.state)});
    // The id rides along unseen in column 0, where ChosenId reads it back.
    item->setData(0, Qt::UserRole, info.step.id);
    item->setToolTip(1, info.step.summary);
    item->setToolTip(2, Touched(info.step));
    item->setToolTip(4, StateText(info.state));
    ui_->steps->addTopLevelItem(item);
    if (info.step.id == chosen) ui_->steps->setCurrentItem(item);
  }
  if (!ui_->steps->currentItem() && ui_->steps->topLevelItemCount() > 0)
    ui_->steps->setCurrentItem(ui_->steps->topLevelItem(0));
  QStringList dropped;
  for (const undo::DroppedStep& d : store.DroppedForRoom())
    dropped << tr("%1 (%2), dropped for room on %3")
                   .arg(d.command, locale.toString(d.time.toLocalTime(), QLocale::ShortFormat),
                        locale.toString(d.dropped.toLocalTime(), QLocale::ShortFormat));
  ui_->dropped->setText(dropped.isEmpty()
                            ? QString()
                            : tr("Older steps dropped to make room for newer ones: %1.")
                                  .arg(dropped.join(QStringLiteral("; "))));
  ui_->dropped->setVisible(!dropped.isEmpty());
  UpdateButtons();
}

void HistoryDialog::SetFree(bool free) {
  free_ = free;
  UpdateButtons();
}

// Both buttons need a chosen step and a free command. free_ keeps the last value given to SetFree,
// so refilling the list during work does not switch them back on.
void HistoryDialog::UpdateButtons() {
  const bool chosen = ui_->steps->currentItem() != nullptr;
  ui_->undoToHere->setEnabled(free_ && chosen);
  ui_->dropStep->setEnabled(free_ && chosen);
}

QString HistoryDialog::ChosenId() const {
  const QTreeWidgetItem* item = ui_->steps->currentItem();
  return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void HistoryDialog::Choose(int row) { ui_->steps->setCurrentItem(ui_->steps->topLevelItem(row)); }
int HistoryDialog::Rows() const { return ui_->steps->topLevelItemCount(); }
// A row outside the list gives an empty string.
QString HistoryDialog::Text(int row, int column) const {
  const QTreeWidgetItem* item = ui_->steps->topLevelItem(row);
  return item ? item->text(column) : QString();
}
QString HistoryDialog::DroppedText() const { return ui_->dropped->text(); }

}  // namespace hb
