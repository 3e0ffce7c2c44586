#include "bulkedit/EditSelectedDialog.h"
#include "ui_EditSelectedDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <algorithm>

#include "EditText.h"

namespace hb {

EditSelectedDialog::EditSelectedDialog(std::shared_ptr<const bulkedit::Snapshot> snapshot,
                                       std::vector<bulkedit::FormRow> rows, QWidget* parent)
    : QDialog(parent),
      ui_(new Ui::EditSelectedDialog),
      snapshot_(std::move(snapshot)),
      rows_(std::move(rows)) {
  ui_->setupUi(this);
  pages = ui_->pages;
  summaryLabel = ui_->summaryLabel;
  showLackingCheck = ui_->showLackingCheck;
  formNote = ui_->formNote;
  previewLabel = ui_->previewLabel;
  previewTree = ui_->previewTree;
  previewButton = ui_->formButtons->addButton(QStringLiteral("&Preview..."),
                                              QDialogButtonBox::ActionRole);
  previewButton->setObjectName(QStringLiteral("previewButton"));
  QPushButton* formCancel = ui_->formButtons->addButton(QDialogButtonBox::Cancel);
  backButton = ui_->previewButtons->addButton(QStringLiteral("< &Back"), QDialogButtonBox::ActionRole);
  backButton->setObjectName(QStringLiteral("backButton"));
  writeButton = ui_->previewButtons->addButton(QStringLiteral("&Write"), QDialogButtonBox::AcceptRole);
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
  int files = 0;
  for (const bulkedit::SourceFile& f : snapshot_->files) {
    if (!f.refusal.isEmpty())
      left.emplace_back(f.path, f.refusal);
    else
      ++files;
  }
  QString summary = QStringLiteral("%1 in %2. Type a new value where you want one: only the "
                                   "fields you change are written.")
                        .arg(Count(snapshot_->Sections(), "variation", "variations"),
                             Count(files, "file", "files"));
  if (!left.empty())
    summary += QStringLiteral("\n%1 left out:\n%2")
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
    widgets.key = new QLabel(QString(row.key).replace(u'&', QStringLiteral("&&")), ui_->keyGrid);
    widgets.now = new QLabel(row.Shown(), ui_->keyGrid);
    widgets.now->setTextFormat(Qt::PlainText);
    widgets.now->setToolTip(row.Shown());
    widgets.now->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (!row.agreed) {
      QPalette shade = widgets.now->palette();
      shade.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
      widgets.now->setPalette(shade);
    }
    auto* edit = new QLineEdit(ui_->keyGrid);
    edit->setObjectName(QStringLiteral("newValueEdit"));
    edit->setAccessibleName(QStringLiteral("New value of %1").arg(row.key));
    edit->setAccessibleDescription(QStringLiteral("Value now: %1").arg(row.Shown()));
    if (row.agreed)
      edit->setText(row.value);
    else
      edit->setPlaceholderText(QString::fromUtf16(bulkedit::kSeveralValues));
    edit->setModified(false);
    edit->setCursorPosition(0);
    edit->installEventFilter(this);
    widgets.key->setBuddy(edit);
    widgets.edit = edit;
    widgets.lacking =
        new QLabel(row.lacking > 0 ? QString::number(row.lacking) : QString(), ui_->keyGrid);
    grid->addWidget(widgets.key, r + 1, 0);
    grid->addWidget(widgets.now, r + 1, 1);
    grid->addWidget(edit, r + 1, 2);
    grid->addWidget(widgets.lacking, r + 1, 3);
    fields_.push_back(edit);
    rowWidgets_.push_back(widgets);
    lacking = lacking || row.lacking > 0;
  }
  grid->setRowStretch(int(rows_.size()) + 1, 1);
  lackingShown_ = lacking;
  showLackingCheck->setVisible(lacking);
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

EditSelectedDialog::~EditSelectedDialog() = default;

void EditSelectedDialog::ShowLacking(bool show) {
  ui_->lackingHeader->setVisible(lackingShown_);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rowWidgets_[r];
    const bool hidden = rows_[r].lacking > 0 && !show;
    for (QWidget* w : {static_cast<QWidget*>(row.key), static_cast<QWidget*>(row.now),
                       static_cast<QWidget*>(row.edit)})
      w->setHidden(hidden);
    row.lacking->setHidden(hidden || !lackingShown_);
  }
}

QString EditSelectedDialog::Lacking(const QString& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key.compare(key, Qt::CaseInsensitive) == 0) return rowWidgets_[i].lacking->text();
  return {};
}

bool EditSelectedDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter in a field goes on to the next field, as in a form; the preview is its own step.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const auto it = std::find(fields_.begin(), fields_.end(), watched);
      if (it != fields_.end()) {
        for (auto next = it + 1; next != fields_.end(); ++next)
          if (!(*next)->isHidden()) {
            (*next)->setFocus(Qt::TabFocusReason);
            (*next)->selectAll();
            return true;
          }
        previewButton->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

QLineEdit* EditSelectedDialog::Field(const QString& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key.compare(key, Qt::CaseInsensitive) == 0) return fields_[i];
  return nullptr;
}

std::vector<bulkedit::FieldEdit> EditSelectedDialog::Edits() const {
  std::vector<bulkedit::FieldEdit> edits;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (fields_[i]->isModified()) edits.push_back({rows_[i].key, fields_[i]->text()});
  return edits;
}

void EditSelectedDialog::ShowForm() {
  pages->setCurrentIndex(0);
  previewButton->setDefault(true);
  // Back where the user was: the field last edited, else the first one.
  QLineEdit* field = lastField_;
  for (auto it = fields_.begin(); !field && it != fields_.end(); ++it)
    if (!(*it)->isHidden()) field = *it;
  if (field) field->setFocus(Qt::OtherFocusReason);
}

void EditSelectedDialog::ShowPreview() {
  if (auto* field = qobject_cast<QLineEdit*>(focusWidget());
      field && std::find(fields_.begin(), fields_.end(), field) != fields_.end())
    lastField_ = field;
  plan_ = bulkedit::MakePlan(*snapshot_, Edits());
  if (!plan_.error.isEmpty()) {
    formNote->setText(plan_.error);
    return;
  }
  previewTree->clear();
  QList<QTreeWidgetItem*> items;
  int shown = 0;
  int files = 0;
  for (const bulkedit::FilePlan& f : plan_.files) {
    auto* file = new QTreeWidgetItem;
    items << file;
    file->setText(0, Shown(f.path));
    if (!f.refusal.isEmpty()) {
      file->setText(0, QStringLiteral("%1: not written, %2").arg(Shown(f.path), f.refusal));
      file->setForeground(0, QColor(0xB0, 0x00, 0x20));
      continue;
    }
    ++files;
    for (const bulkedit::LineChange& c : f.lines) {
      if (shown == kPreviewLines) break;
      ++shown;
      auto* line = new QTreeWidgetItem(file);
      line->setText(0, QStringLiteral("%1 [fltsim.%2]").arg(c.line).arg(c.number));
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
  text << QStringLiteral("%1 change in %2.")
              .arg(plan_.Lines() == 1 ? QStringLiteral("1 line")
                                      : QStringLiteral("%1 lines").arg(plan_.Lines()),
                   Count(files, "file", "files"));
  if (shown < plan_.Lines())
    text << QStringLiteral("The first %1 are listed.").arg(kPreviewLines);
  if (plan_.skipped > 0)
    text << QStringLiteral("%1 skipped: the section lacks the key, which is never added.")
                .arg(Count(plan_.skipped, "change is", "changes are"));
  if (plan_.Refused() > 0)
    text << QStringLiteral("%1 not written (in red).")
                .arg(Count(plan_.Refused(), "file is", "files are"));
  if (plan_.Writable() == 0) text << QStringLiteral("Nothing would change.");
  previewLabel->setText(text.join(u' '));
  writeButton->setEnabled(plan_.Writable() > 0);
  writeButton->setDefault(true);
  pages->setCurrentIndex(1);
  previewTree->setFocus(Qt::OtherFocusReason);
}

}  // namespace hb
