/*
 * Shows the stored undo steps as rows of a tree and turns button clicks into signals that carry a
 * step id. Fill reads the store and rebuilds the rows, and each row keeps its step's id, so a
 * choice is tracked by id and not by position. The dialog itself undoes and drops nothing: whoever
 * receives the signals acts on them, and the list shows the result only after another Fill. Both
 * buttons depend on the current row and on the flag given to SetFree.
 */
#include "undo/HistoryDialog.h"
#include "ui_HistoryDialog.h"

#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>

#include "undo/UndoStore.h"

namespace hb {
namespace {

// Joins files and folders into one text, leaving out a group that is empty. Added and trashed
// folders count together, the latter under their original path. Three files a, b and c give "3
// files: a, b and 1 more".
QString Touched(const undo::UndoStep& step) {
  QStringList parts;
  auto names = [](const QStringList& paths) {
    QStringList shown;
    for (const QString& p : paths.mid(0, 2)) shown << QDir::toNativeSeparators(p);
    QString text = shown.join(QStringLiteral(", "));
    if (paths.size() > 2) text += QStringLiteral(" and %1 more").arg(paths.size() - 2);
    return text;
  };
  QStringList files, folders;
  for (const auto& f : step.files) files << f.path;
  for (const auto& a : step.added) folders << a.path;
  for (const auto& t : step.trashed) folders << t.original;
  if (!files.isEmpty())
    parts << (files.size() == 1 ? QStringLiteral("file %1") : QStringLiteral("%2 files: %1"))
                 .arg(names(files))
                 .arg(files.size());
  if (!folders.isEmpty())
    parts << (folders.size() == 1 ? QStringLiteral("folder %1") : QStringLiteral("%2 folders: %1"))
                 .arg(names(folders))
                 .arg(folders.size());
  return parts.join(QStringLiteral("; "));
}

QString StateText(const undo::StepState& state) {
  switch (state.kind) {
    case undo::StepState::Ready:
      return QStringLiteral("Can be undone");
    case undo::StepState::Changed:
      return QStringLiteral("Refused: %1 %2").arg(QDir::toNativeSeparators(state.what), state.reason);
    case undo::StepState::Gone:
      return QStringLiteral("Gone: %1 %2; can only be dropped")
          .arg(QDir::toNativeSeparators(state.what), state.reason);
  }
  return {};
}

}  // namespace

HistoryDialog::HistoryDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::HistoryDialog>()) {
  ui_->setupUi(this);
  QHeaderView* header = ui_->steps->header();
  // Stretching of the last section must be off, or column 4 would compete with column 2 for the
  // spare width.
  header->setStretchLastSection(false);
  for (int column : {0, 1, 3, 4}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(2, QHeaderView::Stretch);
  connect(ui_->steps, &QTreeWidget::currentItemChanged, this, &HistoryDialog::UpdateButtons);
  // The id is read at the moment of the click, so it follows the current row.
  connect(ui_->undoToHere, &QPushButton::clicked, this,
          [this] { Q_EMIT undoToWanted(ChosenId()); });
  connect(ui_->dropStep, &QPushButton::clicked, this, [this] { Q_EMIT dropWanted(ChosenId()); });
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::Fill(const undo::UndoStore& store) {
  // Must be read before clear(), which deletes the items that hold the ids.
  const QString chosen = ChosenId();
  ui_->steps->clear();
  const QLocale locale;
  for (const undo::StepInfo& info : store.History()) {
    auto* item = new QTreeWidgetItem(
        {locale.toString(info.time.toLocalTime(), QLocale::ShortFormat), info.step.command,
         Touched(info.step), locale.formattedDataSize(qint64(info.bytes)), StateText(info.state)});
    // ChosenId reads the id back from this same column and role.
    item->setData(0, Qt::UserRole, info.step.id);
    item->setToolTip(1, info.step.summary);
    item->setToolTip(2, Touched(info.step));
    item->setToolTip(4, StateText(info.state));
    ui_->steps->addTopLevelItem(item);
    if (info.step.id == chosen) ui_->steps->setCurrentItem(item);
  }
  // If the earlier choice is no longer listed, or there was none, the top row becomes current.
  if (!ui_->steps->currentItem() && ui_->steps->topLevelItemCount() > 0)
    ui_->steps->setCurrentItem(ui_->steps->topLevelItem(0));
  QStringList dropped;
  for (const undo::DroppedStep& d : store.DroppedForRoom())
    dropped << QStringLiteral("%1 (%2), dropped for room on %3")
                   .arg(d.command, locale.toString(d.time.toLocalTime(), QLocale::ShortFormat),
                        locale.toString(d.dropped.toLocalTime(), QLocale::ShortFormat));
  ui_->dropped->setText(dropped.isEmpty()
                            ? QString()
                            : QStringLiteral("Older steps dropped to make room for newer ones: %1.")
                                  .arg(dropped.join(QStringLiteral("; "))));
  ui_->dropped->setVisible(!dropped.isEmpty());
  // Needed for an empty history too, where no row becomes current and the buttons must end up
  // disabled.
  UpdateButtons();
}

void HistoryDialog::SetFree(bool free) {
  free_ = free;
  UpdateButtons();
}

void HistoryDialog::UpdateButtons() {
  const bool chosen = ui_->steps->currentItem() != nullptr;
  ui_->undoToHere->setEnabled(free_ && chosen);
  ui_->dropStep->setEnabled(free_ && chosen);
}

// Returns an empty string when no row is current.
QString HistoryDialog::ChosenId() const {
  const QTreeWidgetItem* item = ui_->steps->currentItem();
  return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void HistoryDialog::Choose(int row) { ui_->steps->setCurrentItem(ui_->steps->topLevelItem(row)); }

int HistoryDialog::Rows() const { return ui_->steps->topLevelItemCount(); }

// A row out of range gives an empty string.
QString HistoryDialog::Text(int row, int column) const {
  const QTreeWidgetItem* item = ui_->steps->topLevelItem(row);
  return item ? item->text(column) : QString();
}

QString HistoryDialog::DroppedText() const { return ui_->dropped->text(); }

}  // namespace hb
