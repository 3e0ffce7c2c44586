/*
 * Takes a bulk edit from the selection to the written files: one worker job reads the files, a
 * dialog turns the changed fields into a plan, and a second job writes that plan. Each job is
 * paired with a continuation that shows the messages; the two exchange results through shared
 * pointers, so neither leans on the locals of the function that started them. Begin opens the
 * command once, and it stays open from the reading through the form and the writing, and through
 * an undo chosen right after. Each way out goes through End, and a rebuild is requested only after
 * files may have changed.
 */
#include "bulkedit/EditSelectedCommand.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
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
#include <algorithm>

#include "aircraftcfg/Paths.h"
#include "bulkedit/CatalogueSelection.h"
#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/ProgressSink.h"
#include "files/files.h"
#include "ui_EditSelectedDialog.h"
#include "undo/UndoStore.h"

namespace hb {
namespace {
using aircraftcfg::ShownPath;

QString Title() { return QCoreApplication::translate("hb::EditSelectedCommand", "Edit Selected"); }
QString UndoTitle() { return QCoreApplication::translate("hb::EditSelectedCommand", "Undo Edit Selected"); }
// Files named one by one in a message; the rest are counted.
constexpr int kNamedFiles = 8;

// Only 1 takes the singular, so 0 gives "0 files". The words are used as passed, without
// translation.
QString Count(int n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// "path: why" lines for at most kNamedFiles entries, then how many more.
QString NamedList(const std::vector<std::pair<QString, QString>>& entries) {
  QStringList lines;
  for (std::size_t i = 0; i < entries.size() && i < std::size_t(kNamedFiles); ++i)
    lines << QStringLiteral("%1: %2").arg(ShownPath(entries[i].first), entries[i].second);
  // With 11 entries the first 8 are named and the last line reads "... and 3 more"; with exactly 8
  // there is no such line.
  if (entries.size() > std::size_t(kNamedFiles))
    lines << QStringLiteral("... and %1 more").arg(entries.size() - std::size_t(kNamedFiles));
  return lines.join(u'\n');
}

std::vector<std::pair<QString, QString>> Refusals(const bulkedit::Plan& plan) {
  std::vector<std::pair<QString, QString>> out;
  for (const bulkedit::FilePlan& f : plan.files)
    if (!f.refusal.isEmpty()) out.emplace_back(f.path, f.refusal);
  return out;
}

}  // namespace

// ---- the form and its preview

EditSelectedDialog::EditSelectedDialog(std::shared_ptr<const bulkedit::Snapshot> snapshot,
                                       std::vector<bulkedit::FormRow> rows, QWidget* parent)
    : QDialog(parent),
      ui_(new Ui::EditSelectedDialog),
      snapshot_(std::move(snapshot)),
      rows_(std::move(rows)) {
  // This must come first: the public pointers below are copies of what setupUi creates. The
  // widgets belong to the dialog's object tree, so nothing here deletes them.
  ui_->setupUi(this);
  pages = ui_->pages;
  summaryLabel = ui_->summaryLabel;
  showLackingCheck = ui_->showLackingCheck;
  formNote = ui_->formNote;
  previewLabel = ui_->previewLabel;
  previewTree = ui_->previewTree;
  // A button with ActionRole neither accepts nor rejects a dialog, so Preview and Back can switch
  // pages while it stays open. Of the buttons made here, Write alone is connected to accept.
  previewButton = ui_->formButtons->addButton(tr("&Preview..."),
                                              QDialogButtonBox::ActionRole);
  previewButton->setObjectName(QStringLiteral("previewButton"));
  QPushButton* formCancel = ui_->formButtons->addButton(QDialogButtonBox::Cancel);
  backButton = ui_->previewButtons->addButton(tr("< &Back"), QDialogButtonBox::ActionRole);
  backButton->setObjectName(QStringLiteral("backButton"));
  writeButton = ui_->previewButtons->addButton(tr("&Write"), QDialogButtonBox::AcceptRole);
  writeButton->setObjectName(QStringLiteral("writeButton"));
  QPushButton* previewCancel = ui_->previewButtons->addButton(QDialogButtonBox::Cancel);
  connect(previewButton, &QPushButton::clicked, this, &EditSelectedDialog::ShowPreview);
  connect(formCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(backButton, &QPushButton::clicked, this, &EditSelectedDialog::ShowForm);
  connect(writeButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(previewCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(showLackingCheck, &QCheckBox::toggled, this, &EditSelectedDialog::ShowLacking);

  // The form: what is selected, then one row per key.
  std::vector<std::pair<QString, QString>> left;
  // Counts only the files that could be read. Refused ones are collected in left, so the summary
  // names them with their reasons instead of counting them as editable.
  int files = 0;
  for (const bulkedit::SourceFile& f : snapshot_->files) {
    if (!f.refusal.isEmpty())
      left.emplace_back(f.path, f.refusal);
    else
      ++files;
  }
  QString summary = tr("%1 in %2. Type a new value where you want one: only the "
                                   "fields you change are written.")
                        .arg(Count(snapshot_->Sections(), "variation", "variations"),
                             Count(files, "file", "files"));
  if (!left.empty())
    summary += tr("\n%1 left out:\n%2")
                   .arg(Count(int(left.size()), "file is", "files are"), NamedList(left));
  summaryLabel->setText(summary);

  // One row of real widgets per key: every field is in the tab order and named for screen
  // readers by its key.
  QGridLayout* grid = ui_->keyLayout;
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  bool lacking = false;
  for (int r = 0; r < int(rows_.size()); ++r) {
    const bulkedit::FormRow& row = rows_[std::size_t(r)];
    Row widgets;
    // The label gets a buddy below, so a single & would be taken as a shortcut marker and not
    // shown. Doubling keeps it visible: the key a&b is set as a&&b.
    widgets.key = new QLabel(QString(row.key).replace(u'&', QStringLiteral("&&")), ui_->keyGrid);
    widgets.now = new QLabel(row.Shown(), ui_->keyGrid);
    // Values come from files, so text that looks like markup has to appear as written, not be
    // rendered.
    widgets.now->setTextFormat(Qt::PlainText);
    widgets.now->setToolTip(row.Shown());
    // Ignoring the width hint keeps one long value from stretching the whole grid; the tooltip
    // holds the full text.
    widgets.now->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Where the sections disagree, the text shown is not one common value, so it gets the
    // placeholder's colour.
    if (!row.agreed) {
      QPalette shade = widgets.now->palette();
      shade.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
      widgets.now->setPalette(shade);
    }
    auto* edit = new QLineEdit(ui_->keyGrid);
    edit->setObjectName(QStringLiteral("newValueEdit"));
    edit->setAccessibleName(tr("New value of %1").arg(row.key));
    edit->setAccessibleDescription(tr("Value now: %1").arg(row.Shown()));
    // A value shared by all is put in as text to edit. Otherwise the field stays empty and shows
    // only a placeholder, which text() does not return, so it can't end up in an edit.
    if (row.agreed)
      edit->setText(row.value);
    else
      edit->setPlaceholderText(QString::fromUtf16(bulkedit::kSeveralValues));
    // The modified flag is how Edits() tells a typed value from one filled in here, so it has to
    // be clear before the user gets the field.
    edit->setModified(false);
    // Shows the start of a long value; after setText the cursor is at the end, which would scroll
    // the start out of sight.
    edit->setCursorPosition(0);
    edit->installEventFilter(this);
    widgets.key->setBuddy(edit);
    widgets.edit = edit;
    widgets.lacking =
        new QLabel(row.lacking > 0 ? QString::number(row.lacking) : QString(), ui_->keyGrid);
    // Keys start at grid row 1, so key r sits in row r + 1: three keys take rows 1 to 3, and the
    // stretch set after the loop goes to row 4.
    grid->addWidget(widgets.key, r + 1, 0);
    grid->addWidget(widgets.now, r + 1, 1);
    grid->addWidget(edit, r + 1, 2);
    grid->addWidget(widgets.lacking, r + 1, 3);
    // fields_ and rowWidgets_ grow in step with rows_, so one index finds a key in all three. The
    // other methods rely on this; skipping a row here would shift every later key to the wrong
    // field.
    fields_.push_back(edit);
    rowWidgets_.push_back(widgets);
    lacking = lacking || row.lacking > 0;
  }
  // An empty row below the last key takes the spare height, so a form with few keys stays packed
  // at the top.
  grid->setRowStretch(int(rows_.size()) + 1, 1);
  lackingShown_ = lacking;
  showLackingCheck->setVisible(lacking);
  // Needs lackingShown_, set just above, and must run before ShowForm, which focuses the first
  // field that is not hidden.
  ShowLacking(false);

  // The preview: file rows span the columns; the line column need only hold
  // "12345 [fltsim.123]".
  previewTree->header()->setStretchLastSection(false);
  previewTree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  previewTree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  previewTree->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  previewTree->setColumnWidth(
      0, previewTree->fontMetrics().horizontalAdvance(QStringLiteral("12345 [fltsim.123]")) + 48);
  ShowForm();
}

// Defined here because the header only declares Ui::EditSelectedDialog, and unique_ptr needs the
// complete type to delete it.
EditSelectedDialog::~EditSelectedDialog() = default;

void EditSelectedDialog::ShowLacking(bool show) {
  // The column of counts depends on the data, not on the check box: it shows whenever some section
  // lacks a key.
  ui_->lackingHeader->setVisible(lackingShown_);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rowWidgets_[r];
    // A key that every section has is always shown; one lacking in, say, 2 sections shows only
    // while the box is ticked. Hiding a row does not clear its field, so a value already typed
    // there still counts in Edits().
    const bool hidden = rows_[r].lacking > 0 && !show;
    for (QWidget* w : {static_cast<QWidget*>(row.key), static_cast<QWidget*>(row.now),
                       static_cast<QWidget*>(row.edit)})
      w->setHidden(hidden);
    row.lacking->setHidden(hidden || !lackingShown_);
  }
}

// An empty result can mean that no section lacks the key or that the form has no such key; Field()
// tells the two apart.
QString EditSelectedDialog::Lacking(const QString& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key.compare(key, Qt::CaseInsensitive) == 0) return rowWidgets_[i].lacking->text();
  return {};
}

bool EditSelectedDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter in a field goes on to the next field, as in a form; the preview is its own step.
  if (event->type() == QEvent::KeyPress) {
    // The cast is valid because the event type was checked to be KeyPress.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const auto it = std::find(fields_.begin(), fields_.end(), watched);
      if (it != fields_.end()) {
        // Hidden rows are passed over. With three fields of which the second is hidden, Enter in
        // the first goes to the third, and Enter there goes to the Preview button.
        for (auto next = it + 1; next != fields_.end(); ++next)
          if (!(*next)->isHidden()) {
            (*next)->setFocus(Qt::TabFocusReason);
            (*next)->selectAll();
            // Reporting the key as handled is what keeps it from the dialog, which would otherwise
            // answer Enter by pressing its default button.
            return true;
          }
        // After the last visible field the focus rests on the button, so it takes another Enter to
        // open the preview.
        previewButton->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Keys are compared without regard to case, as in Lacking(), so "Title" and "title" find the same
// field.
QLineEdit* EditSelectedDialog::Field(const QString& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key.compare(key, Qt::CaseInsensitive) == 0) return fields_[i];
  return nullptr;
}

std::vector<bulkedit::FieldEdit> EditSelectedDialog::Edits() const {
  std::vector<bulkedit::FieldEdit> edits;
  // What counts is whether the user edited the field, not whether its text differs: typing the old
  // value again still makes an edit, and clearing a field makes one with an empty value.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (fields_[i]->isModified()) edits.push_back({rows_[i].key, fields_[i]->text()});
  return edits;
}

// Runs at the end of the constructor, when lastField_ is still null, and again on Back.
void EditSelectedDialog::ShowForm() {
  pages->setCurrentIndex(0);
  // Both pages live in one dialog, which has one default button at a time, so each page claims it
  // when it is shown.
  previewButton->setDefault(true);
  // Back where the user was: the field last edited, else the first one.
  QLineEdit* field = lastField_;
  for (auto it = fields_.begin(); !field && it != fields_.end(); ++it)
    if (!(*it)->isHidden()) field = *it;
  if (field) field->setFocus(Qt::OtherFocusReason);
}

void EditSelectedDialog::ShowPreview() {
  // The focus has to be read before the page changes, since that moves it. If it is on something
  // other than a key field, such as the Preview button, lastField_ keeps its earlier value.
  if (auto* field = qobject_cast<QLineEdit*>(focusWidget());
      field && std::find(fields_.begin(), fields_.end(), field) != fields_.end())
    lastField_ = field;
  // The plan is made afresh from the current fields on each preview, so going Back, changing a
  // value and previewing again leaves nothing of the former plan.
  plan_ = bulkedit::MakePlan(*snapshot_, Edits());
  if (!plan_.error.isEmpty()) {
    formNote->setText(plan_.error);
    // Returning before the page switch is what keeps the user on the form with the reason in view.
    return;
  }
  previewTree->clear();
  QList<QTreeWidgetItem*> items;
  int shown = 0;
  int files = 0;
  for (const bulkedit::FilePlan& f : plan_.files) {
    auto* file = new QTreeWidgetItem;
    items << file;
    file->setText(0, ShownPath(f.path));
    if (!f.refusal.isEmpty()) {
      file->setText(0, QCoreApplication::translate("hb::EditSelectedCommand", "%1: not written, %2").arg(ShownPath(f.path), f.refusal));
      file->setForeground(0, QColor(0xB0, 0x00, 0x20));
      continue;
    }
    ++files;
    for (const bulkedit::LineChange& c : f.lines) {
      // Leaves only this file's lines; later files still get their own row. With files of 1500 and
      // 900 changes the second lists 500, and the text below says that the first 2000 are listed
      // while the total still reads 2400.
      if (shown == kPreviewLines) break;
      ++shown;
      auto* line = new QTreeWidgetItem(file);
      line->setText(0, QCoreApplication::translate("hb::EditSelectedCommand", "%1 [fltsim.%2]").arg(c.line).arg(c.number));
      line->setText(1, c.before);
      line->setText(2, c.after);
      line->setToolTip(1, c.before);
      line->setToolTip(2, c.after);
    }
  }
  previewTree->addTopLevelItems(items);
  // A file's row spans the columns (spanning takes only items in the tree).
  for (QTreeWidgetItem* file : items) file->setFirstColumnSpanned(true);
  previewTree->expandAll();
  QStringList text;
  text << QCoreApplication::translate("hb::EditSelectedCommand", "%1 change in %2.")
              .arg(plan_.Lines() == 1 ? QCoreApplication::translate("hb::EditSelectedCommand", "1 line")
                                      : QCoreApplication::translate("hb::EditSelectedCommand", "%1 lines").arg(plan_.Lines()),
                   Count(files, "file", "files"));
  if (shown < plan_.Lines())
    text << QCoreApplication::translate("hb::EditSelectedCommand", "The first %1 are listed.").arg(kPreviewLines);
  if (plan_.skipped > 0)
    text << QCoreApplication::translate("hb::EditSelectedCommand", "%1 skipped: the section lacks the key, which is never added.")
                .arg(Count(plan_.skipped, "change is", "changes are"));
  if (plan_.Refused() > 0)
    text << QCoreApplication::translate("hb::EditSelectedCommand", "%1 not written (in red).")
                .arg(Count(plan_.Refused(), "file is", "files are"));
  if (plan_.Writable() == 0) text << QCoreApplication::translate("hb::EditSelectedCommand", "Nothing would change.");
  previewLabel->setText(text.join(u' '));
  // A plan in which every file is refused or unchanged can be looked at but not accepted.
  writeButton->setEnabled(plan_.Writable() > 0);
  writeButton->setDefault(true);
  pages->setCurrentIndex(1);
  // Puts the focus in the list rather than on a button, so the arrow keys scroll the changes at
  // once.
  previewTree->setFocus(Qt::OtherFocusReason);
}

// ---- the command

EditSelectedCommand::EditSelectedCommand(CommandContext context, const Catalogue& catalogue,
                                         std::shared_ptr<undo::UndoStore> store, QObject* parent)
    : Command(std::move(context), parent),
      catalogue_(catalogue),
      store_(store ? std::move(store) : std::make_shared<undo::UndoStore>()) {
  // The constructor's context was moved into the base, so it has to be read back through
  // Context(). From here on store_ is never null, as an empty argument was replaced by a store of
  // its own, and the code below dereferences it without a check.
  JoinLane(Context().writers);
  editSelected = AddAction(tr("&Edit Selected..."), "actEditSelected",
                           {{Spot::ExtrasMenu, 30}, {Spot::ListMenu, 50}},
                           [this] { return !SelectionNow().variations.empty(); },
                           {QKeySequence(Qt::CTRL | Qt::Key_E)});
  connect(editSelected, &QAction::triggered, this, &EditSelectedCommand::EditSelected);
  // Offered by the message after a write; placed nowhere.
  undo = AddAction(tr("&Undo Edit Selected"), "actUndoEditSelected", {},
                   [this] { return bulkedit::CanUndo(*store_); });
  connect(undo, &QAction::triggered, this, &EditSelectedCommand::Undo);
  UpdateActions(true);
}

// The jobs reach store_ through this, and members are destroyed after this body, so the work has
// to be over before it ends. Leaving that to the base destructor would be too late.
EditSelectedCommand::~EditSelectedCommand() { StopWork(); }

QList<QAction*> EditSelectedCommand::Actions() const { return {editSelected, undo}; }

bulkedit::Progress EditSelectedCommand::ProgressTo(const QString& caption) {
  // Held by pointer so that copies of the returned function share one last percentage. It starts
  // at -1, which no real percentage equals, so the first call always gets through.
  auto shown = std::make_shared<int>(-1);
  return [this, caption, shown](int done, int total) {
    // A step of the bar at most per percent: the UI thread gets no flood of calls.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    // With 1000 files, 0 to 9 done all give 0 and only the tenth gives 1, so about a hundred calls
    // go out instead of a thousand. The product is taken in 64 bits, as done * 100 could overflow
    // an int, and a total of 0 counts as 100 percent.
    if (percent == *shown) return;
    *shown = percent;
    // Called from the worker, where widgets must not be touched. The call is queued to this
    // object's thread with the values copied, and Qt drops it if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, caption, done, total] {
          progress().SetProgress(caption.arg(done).arg(total), done, total);
        },
        Qt::QueuedConnection);
  };
}

void EditSelectedCommand::EditSelected() {
  if (!Free()) return;
  const std::vector<bulkedit::Variation> variations =
      bulkedit::VariationsOf(catalogue_, SelectionNow().variations);
  // Even a selection that is not empty can end here, because VariationsOf drops positions without
  // a node or a numeric index. Begin has not run yet, so there is nothing to close.
  if (variations.empty()) return;
  WriteLog(u"Executing Edit Selected of %d variations", {int(variations.size())});
  Begin();
  auto snapshot = std::make_shared<bulkedit::Snapshot>();
  auto rows = std::make_shared<std::vector<bulkedit::FormRow>>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Taken before the job starts, so the worker compares file stamps from its own copy and never
  // reads the catalogue.
  const bulkedit::Catalogued catalogued = bulkedit::CataloguedBy(catalogue_, variations);
  const bulkedit::Progress progress = ProgressTo(QCoreApplication::translate("hb::EditSelectedCommand", "File %1 of %2"));
  Run(
      QCoreApplication::translate("hb::EditSelectedCommand", "Reading the selected variations. Please wait..."),
      [snapshot, rows, variations, catalogued, progress, cancel] {
        *snapshot = bulkedit::ReadSelection(variations, catalogued, progress, cancel.get());
        // A cancelled read is incomplete, so no rows are made from it; the continuation checks the
        // same flag before it uses them.
        if (!snapshot->cancelled) *rows = bulkedit::FormRows(*snapshot);
      },
      [this, snapshot, rows] {
        if (snapshot->cancelled) {
          WriteLog(u"Edit Selected cancelled");
          return End();
        }
        for (const bulkedit::SourceFile& f : snapshot->files)
          if (!f.refusal.isEmpty()) WriteLog(u"Edit Selected leaves out %s: %s", {f.path, f.refusal});
        // Nothing can be edited, so the form is not opened and the message gives each file's
        // reason.
        if (snapshot->Sections() == 0) {
          std::vector<std::pair<QString, QString>> left;
          for (const bulkedit::SourceFile& f : snapshot->files) left.emplace_back(f.path, f.refusal);
          dialogs().ShowMessage(window(), Title(),
                               QCoreApplication::translate("hb::EditSelectedCommand", "None of the selected variations can be edited:\n%1")
                                   .arg(NamedList(left)),
                               Dialogs::Icon::Warning);
          return End();
        }
        // The rows are moved out, as nothing needs them after this; the snapshot is shared, since
        // the dialog makes its plans from it.
        EditSelectedDialog dlg(snapshot, std::move(*rows), window());
        const int result = runDialog ? runDialog(dlg) : dlg.exec();
        // Write is disabled while nothing is writable, but runDialog can return Accepted without
        // that button, so the plan is checked as well.
        if (result != QDialog::Accepted || dlg.plan().Writable() == 0) return End();
        // A reference into dlg, valid only until this continuation returns; Write() copies the
        // plan before that.
        const bulkedit::Plan& plan = dlg.plan();
        // From here up to three questions may follow, on blank values, refused files and a missing
        // undo. A No to one of them ends the command with no file touched.
        const QStringList blanks = bulkedit::BlankOnlyFields(dlg.Edits());
        if (!blanks.isEmpty() &&
            !dialogs().AskYesNo(
                window(), QCoreApplication::translate("hb::EditSelectedCommand", "Question"),
                QCoreApplication::translate("hb::EditSelectedCommand", "The new value of %1 is only blanks: it empties %2 in every "
                               "selected section that holds it.\n\nWrite it?")
                    .arg(blanks.join(QStringLiteral(", ")),
                         blanks.size() == 1 ? QCoreApplication::translate("hb::EditSelectedCommand", "that key")
                                            : QCoreApplication::translate("hb::EditSelectedCommand", "those keys"))))
          return End();
        if (plan.Refused() > 0 &&
            !dialogs().AskYesNo(window(), QCoreApplication::translate("hb::EditSelectedCommand", "Question"),
                               QCoreApplication::translate("hb::EditSelectedCommand", "%1 cannot be written:\n%2\n\nWrite the other %3?")
                                   .arg(Count(plan.Refused(), "file", "files"),
                                        NamedList(Refusals(plan)),
                                        Count(plan.Writable(), "file", "files"))))
          return End();
        // A step past the store's whole bound would not be kept for long, nor could the
        // store hold it: the user chooses to write without Undo, or not at all.
        const bool keepUndo = bulkedit::UndoFits(plan, *store_);
        if (!keepUndo &&
            !dialogs().AskYesNo(
                window(), QCoreApplication::translate("hb::EditSelectedCommand", "Question"),
                QCoreApplication::translate("hb::EditSelectedCommand", "Undo would have to keep %1 of old bytes, more than the %2 the "
                               "undo store holds.\n\nWrite the %3 without Undo?")
                    .arg(QLocale::system().formattedDataSize(qint64(bulkedit::UndoBytes(plan))),
                         QLocale::system().formattedDataSize(qint64(store_->bounds().bytes)),
                         Count(plan.Writable(), "file", "files")))) {
          WriteLog(u"Edit Selected cancelled: its undo step would pass the undo store's bound");
          return End();
        }
        // There is no End here: the command stays open, and the continuation in Write() closes it.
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
  // The caller's plan dies with its dialog, while the job and its continuation still need it, so
  // both work on this copy.
  st->plan = plan;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const bulkedit::Progress progress = ProgressTo(tr("File %1 of %2"));
  Run(
      tr("Writing %1. Please wait...").arg(Count(plan.Writable(), "file", "files")),
      [this, st, progress, cancel, keepUndo] {
        // The error is turned into text on the worker, and the continuation reports it on the
        // other side.
        try {
          st->result = bulkedit::WritePlan(st->plan, *store_, progress, cancel.get(), 8, keepUndo);
        } catch (const files::WriteError& e) {
          st->error = QString::fromUtf8(e.what());
        }
      },
      [this, st] {
        const bulkedit::WriteResult& r = st->result;
        // Checked first, because after an exception the result still has its initial values and
        // says nothing about files. No rebuild is requested on this path.
        if (!st->error.isEmpty()) {
          WriteLog(u"Edit Selected refused: %s", {st->error});
          dialogs().ShowMessage(window(), Title(),
                               tr("Nothing was written: the old bytes could not be "
                                              "kept for Undo.\n%1")
                                   .arg(st->error),
                               Dialogs::Icon::Critical);
          return End();
        }
        for (const QString& path : r.writtenFiles) WriteLog(u"Edit Selected wrote %s", {path});
        for (const auto& [path, why] : r.refused)
          WriteLog(u"Edit Selected did not write %s: %s", {path, why});
        // Counts the lines of files that were really written, not of the whole plan: with 4, 2 and
        // 5 changed lines and the second file refused, the message says 9 lines in 2 files.
        int lines = 0;
        for (const bulkedit::FilePlan& f : st->plan.files)
          for (const QString& w : r.writtenFiles)
            if (w == f.path) lines += int(f.lines.size());
        QStringList text;
        text << (r.written > 0 ? tr("%1 changed in %2.")
                                     .arg(Count(lines, "line", "lines"),
                                          Count(r.written, "file", "files"))
                               : tr("Nothing was written."));
        // A cancel can come after some files are written. Those stay changed, so this line is
        // added to the counts above, and the undo offer and the rebuild still follow.
        if (r.cancelled)
          text << tr("Cancelled: the other files were left as they were.");
        if (!r.refused.empty())
          text << tr("%1 not written:\n%2")
                      .arg(Count(int(r.refused.size()), "file was", "files were"),
                           NamedList(r.refused));
        WriteLog(u"Edit Selected changed %d lines in %d files", {lines, r.written});
        // With no file changed the catalogue still matches the disk, so this path ends without a
        // rebuild.
        if (r.written == 0) {
          dialogs().ShowMessage(window(), Title(), text.join(u'\n'), Dialogs::Icon::Warning);
          return End();
        }
        // Without a step id there is nothing to undo, as when the user chose to write without
        // Undo, so the message comes without the offer.
        if (r.stepId.isEmpty()) {
          text << tr("No undo step was kept.");
          dialogs().ShowMessage(window(), Title(), text.join(u'\n'), Dialogs::Icon::Information);
        } else if (dialogs().ShowDone(window(), Title(), text.join(u'\n'), UndoTitle())) {
          // Returns without End or a rebuild request, since the continuation in RunUndo() does
          // both. The catalogue is then built once, after the undo, and not for the changed files
          // too.
          return RunUndo(r.stepId);
        }
        // Receivers connected directly run inside the emit, so the command has to be closed before
        // it.
        End();
        Q_EMIT rebuildRequested(Keep::ByNumber);
      },
      cancel);
}

void EditSelectedCommand::Undo() {
  if (!Free() || !bulkedit::CanUndo(*store_)) return;
  // The step is dereferenced below without a check of its own; it relies on the CanUndo test
  // above.
  const auto step = store_->Peek();
  if (!dialogs().AskYesNo(window(), tr("Question"),
                         tr("Undo Edit Selected (%1)?\n\nEvery file it changed is "
                                        "put back exactly as it was.")
                             .arg(step->summary)))
    return;
  // Begin waits until the user has agreed, so a No leaves no open command behind.
  Begin();
  // Passing the id ties the undo to the step whose summary the user has just confirmed.
  RunUndo(step->id);
}

// Expects Begin to have run already: Undo() calls it just before, and after a write the command is
// still open.
void EditSelectedCommand::RunUndo(const QString& stepId) {
  WriteLog(u"Executing Undo Edit Selected");
  auto outcome = std::make_shared<bulkedit::UndoOutcome>();
  // No cancel flag is passed here, unlike for reading and writing, so this job has no flag through
  // which to stop it halfway.
  Run(
      tr("Undoing Edit Selected. Please wait..."),
      [this, outcome, stepId] { *outcome = bulkedit::UndoLast(*store_, stepId); },
      [this, outcome] {
        WriteLog(u"Undo Edit Selected: %s", {outcome->message});
        dialogs().ShowMessage(window(), UndoTitle(), outcome->message,
                             outcome->done ? Dialogs::Icon::Information : Dialogs::Icon::Critical);
        End();
        // Undone or not, the files differ from what the catalogue read.
        Q_EMIT rebuildRequested(Keep::ByNumber);
      });
}

}  // namespace hb
