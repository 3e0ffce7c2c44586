#include "bulkedit/EditSelectedCommand.h"

#include <QAction>
#include <algorithm>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "bulkedit/CatalogueSelection.h"
#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/ProgressSink.h"
#include "EditText.h"
#include "files/files.h"
#include "undo/UndoStore.h"

namespace hb {
namespace {

const QString kTitle = QStringLiteral("Edit Selected");
const QString kUndoTitle = QStringLiteral("Undo Edit Selected");
std::vector<std::pair<QString, QString>> Refusals(const bulkedit::Plan& plan) {
  std::vector<std::pair<QString, QString>> out;
  for (const bulkedit::FilePlan& f : plan.files)
    if (!f.refusal.isEmpty()) out.emplace_back(f.path, f.refusal);
  return out;
}

}  // namespace

EditSelectedCommand::EditSelectedCommand(const Catalogue& catalogue, QWidget* window,
                                         Dialogs& dialogs, ProgressSink& progress,
                                         SelectionQuery selection,
                                         std::shared_ptr<undo::UndoStore> store, QObject* parent)
    : QObject(parent),
      catalogue_(catalogue),
      window_(window),
      dialogs_(dialogs),
      progress_(progress),
      selection_(std::move(selection)),
      store_(store ? std::move(store) : std::make_shared<undo::UndoStore>()),
      worker_(this, progress) {
  editSelected = new QAction(QStringLiteral("&Edit Selected..."), this);
  editSelected->setObjectName(QStringLiteral("actEditSelected"));
  editSelected->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(editSelected, &QAction::triggered, this, &EditSelectedCommand::EditSelected);
  undo = new QAction(QStringLiteral("&") + kUndoTitle, this);
  undo->setObjectName(QStringLiteral("actUndoEditSelected"));
  connect(undo, &QAction::triggered, this, &EditSelectedCommand::Undo);
  UpdateActions(true);
}

EditSelectedCommand::~EditSelectedCommand() = default;

QList<QAction*> EditSelectedCommand::Actions() const { return {editSelected, undo}; }

void EditSelectedCommand::UpdateActions(bool idle) {
  idle_ = idle;
  const bool free = idle && !busy_;
  editSelected->setEnabled(free && selection_ && !selection_().empty());
  undo->setEnabled(free && bulkedit::CanUndo(*store_));
}

void EditSelectedCommand::Run(const QString& headline, std::function<void()> work,
                              std::function<void()> done,
                              std::shared_ptr<std::atomic<bool>> cancel) {
  worker_.Run(headline, std::move(work), std::move(done), std::move(cancel));
}

bulkedit::Progress EditSelectedCommand::ProgressTo(const QString& caption) {
  auto shown = std::make_shared<int>(-1);
  return [this, caption, shown](int done, int total) {
    // A step of the bar at most per percent: the UI thread gets no flood of calls.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    if (percent == *shown) return;
    *shown = percent;
    QMetaObject::invokeMethod(
        this,
        [this, caption, done, total] {
          progress_.SetProgress(caption.arg(done).arg(total), done, total);
        },
        Qt::QueuedConnection);
  };
}

void EditSelectedCommand::End() {
  busy_ = false;
  UpdateActions(idle_);
  Q_EMIT commandsChanged();
  Q_EMIT finished();
}

void EditSelectedCommand::EditSelected() {
  if (busy_ || !idle_ || !selection_) return;
  const std::vector<bulkedit::Variation> variations =
      bulkedit::VariationsOf(catalogue_, selection_());
  if (variations.empty()) return;
  WriteLog(u"Executing Edit Selected of %d variations", {int(variations.size())});
  busy_ = true;
  UpdateActions(idle_);
  auto snapshot = std::make_shared<bulkedit::Snapshot>();
  auto rows = std::make_shared<std::vector<bulkedit::FormRow>>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const bulkedit::Catalogued catalogued = bulkedit::CataloguedBy(catalogue_, variations);
  const bulkedit::Progress progress = ProgressTo(QStringLiteral("File %1 of %2"));
  Run(
      QStringLiteral("Reading the selected variations. Please wait..."),
      [snapshot, rows, variations, catalogued, progress, cancel] {
        *snapshot = bulkedit::ReadSelection(variations, catalogued, progress, cancel.get());
        if (!snapshot->cancelled) *rows = bulkedit::FormRows(*snapshot);
      },
      [this, snapshot, rows] {
        if (snapshot->cancelled) {
          WriteLog(u"Edit Selected cancelled");
          return End();
        }
        for (const bulkedit::SourceFile& f : snapshot->files)
          if (!f.refusal.isEmpty()) WriteLog(u"Edit Selected leaves out %s: %s", {f.path, f.refusal});
        if (snapshot->Sections() == 0) {
          std::vector<std::pair<QString, QString>> left;
          for (const bulkedit::SourceFile& f : snapshot->files) left.emplace_back(f.path, f.refusal);
          dialogs_.ShowMessage(window_, kTitle,
                               QStringLiteral("None of the selected variations can be edited:\n%1")
                                   .arg(NamedList(left)),
                               Dialogs::Icon::Warning);
          return End();
        }
        EditSelectedDialog dlg(snapshot, std::move(*rows), window_);
        const int result = runDialog ? runDialog(dlg) : dlg.exec();
        if (result != QDialog::Accepted || dlg.plan().Writable() == 0) return End();
        const bulkedit::Plan& plan = dlg.plan();
        const QStringList blanks = bulkedit::BlankOnlyFields(dlg.Edits());
        if (!blanks.isEmpty() &&
            !dialogs_.AskYesNo(
                window_, QStringLiteral("Question"),
                QStringLiteral("The new value of %1 is only blanks: it empties %2 in every "
                               "selected section that holds it.\n\nWrite it?")
                    .arg(blanks.join(QStringLiteral(", ")),
                         blanks.size() == 1 ? QStringLiteral("that key")
                                            : QStringLiteral("those keys"))))
          return End();
        if (plan.Refused() > 0 &&
            !dialogs_.AskYesNo(window_, QStringLiteral("Question"),
                               QStringLiteral("%1 cannot be written:\n%2\n\nWrite the other %3?")
                                   .arg(Count(plan.Refused(), "file", "files"),
                                        NamedList(Refusals(plan)),
                                        Count(plan.Writable(), "file", "files"))))
          return End();
        // A step past the store's whole bound would not be kept for long, nor could the
        // store hold it: the user chooses to write without Undo, or not at all.
        const bool keepUndo = bulkedit::UndoFits(plan, *store_);
        if (!keepUndo &&
            !dialogs_.AskYesNo(
                window_, QStringLiteral("Question"),
                QStringLiteral("Undo would have to keep %1 of old bytes, more than the %2 the "
                               "undo store holds.\n\nWrite the %3 without Undo?")
                    .arg(QLocale::system().formattedDataSize(qint64(bulkedit::UndoBytes(plan))),
                         QLocale::system().formattedDataSize(qint64(store_->bounds().bytes)),
                         Count(plan.Writable(), "file", "files")))) {
          WriteLog(u"Edit Selected cancelled: its undo step would pass the undo store's bound");
          return End();
        }
        Write(plan, keepUndo);
      },
      cancel);
}

void EditSelectedCommand::Write(const bulkedit::Plan& plan, bool keepUndo) {
  struct State {
    bulkedit::Plan plan;
    bulkedit::WriteResult result;
    QString error;
  };
  auto st = std::make_shared<State>();
  st->plan = plan;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const bulkedit::Progress progress = ProgressTo(QStringLiteral("File %1 of %2"));
  Run(
      QStringLiteral("Writing %1. Please wait...").arg(Count(plan.Writable(), "file", "files")),
      [this, st, progress, cancel, keepUndo] {
        try {
          st->result = bulkedit::WritePlan(st->plan, *store_, progress, cancel.get(), 8, keepUndo);
        } catch (const files::WriteError& e) {
          st->error = QString::fromUtf8(e.what());
        }
      },
      [this, st] {
        const bulkedit::WriteResult& r = st->result;
        if (!st->error.isEmpty()) {
          WriteLog(u"Edit Selected refused: %s", {st->error});
          dialogs_.ShowMessage(window_, kTitle,
                               QStringLiteral("Nothing was written: the old bytes could not be "
                                              "kept for Undo.\n%1")
                                   .arg(st->error),
                               Dialogs::Icon::Critical);
          return End();
        }
        for (const QString& path : r.writtenFiles) WriteLog(u"Edit Selected wrote %s", {path});
        for (const auto& [path, why] : r.refused)
          WriteLog(u"Edit Selected did not write %s: %s", {path, why});
        int lines = 0;
        for (const bulkedit::FilePlan& f : st->plan.files)
          for (const QString& w : r.writtenFiles)
            if (w == f.path) lines += int(f.lines.size());
        QStringList text;
        text << (r.written > 0 ? QStringLiteral("%1 changed in %2.")
                                     .arg(Count(lines, "line", "lines"),
                                          Count(r.written, "file", "files"))
                               : QStringLiteral("Nothing was written."));
        if (r.cancelled)
          text << QStringLiteral("Cancelled: the other files were left as they were.");
        if (!r.refused.empty())
          text << QStringLiteral("%1 not written:\n%2")
                      .arg(Count(int(r.refused.size()), "file was", "files were"),
                           NamedList(r.refused));
        WriteLog(u"Edit Selected changed %d lines in %d files", {lines, r.written});
        if (r.written == 0) {
          dialogs_.ShowMessage(window_, kTitle, text.join(u'\n'), Dialogs::Icon::Warning);
          return End();
        }
        if (r.stepId.isEmpty()) {
          text << QStringLiteral("No undo step was kept.");
          dialogs_.ShowMessage(window_, kTitle, text.join(u'\n'), Dialogs::Icon::Information);
        } else if (dialogs_.ShowDone(window_, kTitle, text.join(u'\n'), kUndoTitle)) {
          return RunUndo(r.stepId);
        }
        End();
        Q_EMIT rebuildRequested();
      },
      cancel);
}

void EditSelectedCommand::Undo() {
  if (busy_ || !idle_ || !bulkedit::CanUndo(*store_)) return;
  const auto step = store_->Peek();
  if (!dialogs_.AskYesNo(window_, QStringLiteral("Question"),
                         QStringLiteral("Undo Edit Selected (%1)?\n\nEvery file it changed is "
                                        "put back exactly as it was.")
                             .arg(step->summary)))
    return;
  busy_ = true;
  UpdateActions(idle_);
  RunUndo(step->id);
}

void EditSelectedCommand::RunUndo(const QString& stepId) {
  WriteLog(u"Executing Undo Edit Selected");
  auto outcome = std::make_shared<bulkedit::UndoOutcome>();
  Run(
      QStringLiteral("Undoing Edit Selected. Please wait..."),
      [this, outcome, stepId] { *outcome = bulkedit::UndoLast(*store_, stepId); },
      [this, outcome] {
        WriteLog(u"Undo Edit Selected: %s", {outcome->message});
        dialogs_.ShowMessage(window_, kUndoTitle, outcome->message,
                             outcome->done ? Dialogs::Icon::Information : Dialogs::Icon::Critical);
        End();
        // Undone or not, the files differ from what the catalogue read.
        Q_EMIT rebuildRequested();
      });
}

}  // namespace hb
