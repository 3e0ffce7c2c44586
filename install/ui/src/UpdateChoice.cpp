/*
 * Lets the user choose between updating an installed texture and adding a copy, and words what an
 * update changes. Show hides the whole group when the plan has no installed match; otherwise it
 * sets the radio buttons from the plan without emitting changed. Update and RemoveLeft read the
 * choice back from the widgets, and the group's visibility counts in both. ChangesText is built
 * from the plan alone, so other views can use it without this widget.
 */
#include "install/UpdateChoice.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "ui_UpdateChoice.h"

namespace hb {
namespace {

// A few names, then how many more: a repaint can hold hundreds of files.
QString Names(const QStringList& names) {
  constexpr int kShown = 8;
  // With 11 names this gives the first 8 and then " and 3 more"; with 8 or fewer, mid returns them
  // all and nothing is added.
  QStringList shown = names.mid(0, kShown);
  QString text = shown.join(QStringLiteral(", "));
  if (names.size() > kShown) text += UpdateChoice::tr(" and %1 more").arg(names.size() - kShown);
  return text;
}

QString Counted(int n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

UpdateChoice::UpdateChoice(QWidget* parent) : QGroupBox(parent), ui_(new Ui::UpdateChoice) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("updateChoice"));
  installedLabel = ui_->installedLabel;
  updateRadio = ui_->updateRadio;
  copyRadio = ui_->copyRadio;
  filesLabel = ui_->filesLabel;
  removeLeftCheck = ui_->removeLeftCheck;
  connect(updateRadio, &QRadioButton::toggled, this, &UpdateChoice::changed);
  connect(removeLeftCheck, &QCheckBox::toggled, this, &UpdateChoice::changed);
  hide();
}

UpdateChoice::~UpdateChoice() = default;

// A hidden group keeps its radio state, so visibility is tested too: without an installed match
// there is nothing to update. isVisibleTo ignores whether the parent itself is on screen yet, so
// the answer also holds before the dialog is shown.
bool UpdateChoice::Update() const { return isVisibleTo(parentWidget()) && updateRadio->isChecked(); }
// The box keeps its tick while hidden, so it counts only together with an update.
bool UpdateChoice::RemoveLeft() const { return Update() && removeLeftCheck->isChecked(); }

QString UpdateChoice::ChangesText(const install::TexturePlan& plan) {
  QStringList parts;
  parts << tr("Files of %1: %2 added, %3 replaced")
               .arg(plan.folderName, Counted(int(plan.filesAdded.size()), "file", "files"))
               .arg(plan.filesReplaced.size());
  // Appended to the first line instead of added as a new one, which is why its full stop comes
  // only afterwards.
  if (!plan.filesLeft.isEmpty())
    parts.back() += plan.removeLeft ? tr(", %1 removed (to the trash with the old folder)")
                                          .arg(plan.filesLeft.size())
                                    : tr(", %1 the download does not hold left as they are")
                                          .arg(plan.filesLeft.size());
  parts.back() += u'.';
  if (!plan.filesAdded.isEmpty()) parts << tr("Added: %1.").arg(Names(plan.filesAdded));
  if (!plan.filesReplaced.isEmpty())
    parts << tr("Replaced: %1.").arg(Names(plan.filesReplaced));
  if (!plan.filesLeft.isEmpty())
    parts << (plan.removeLeft ? tr("Removed: %1.") : tr("Left: %1."))
                 .arg(Names(plan.filesLeft));
  if (plan.keysChanged.isEmpty() && plan.keysAdded.isEmpty())
    parts << tr("[fltsim.%1] keeps its values.").arg(plan.number);
  else {
    // This text already ends in a semicolon, so added keys need one of their own only after
    // changed keys. Changed "title" and added "model" give "keeps its number; new values of title;
    // added model"; without changed keys it is "keeps its number; added model".
    QString keys = tr("[fltsim.%1] keeps its number;").arg(plan.number);
    if (!plan.keysChanged.isEmpty())
      keys += tr(" new values of %1").arg(plan.keysChanged.join(QStringLiteral(", ")));
    if (!plan.keysAdded.isEmpty())
      keys += tr("%1 added %2")
                  .arg(plan.keysChanged.isEmpty() ? QString() : QStringLiteral(";"),
                       plan.keysAdded.join(QStringLiteral(", ")));
    parts << keys + tr(". Its other keys and every other line stay.");
  }
  return parts.join(u'\n');
}

void UpdateChoice::Show(const install::TexturePlan& plan) {
  // Without an installed match the group is hidden and its widgets keep their old contents, which
  // Update ignores.
  setVisible(plan.installed.has_value());
  if (!plan.installed) return;
  const auto& in = *plan.installed;
  installedLabel->setText(
      in.byFolder
          ? tr("[fltsim.%1] \"%2\" uses %3, the download's texture folder.")
                .arg(in.number)
                .arg(in.title, in.folder)
          : tr("[fltsim.%1] (%2) has the download's title \"%3\".")
                .arg(in.number)
                .arg(in.folder, in.title));
  {
    // Setting the plan's choice would otherwise emit changed through updateRadio, as if the user
    // had clicked. copyRadio has no connection of its own here, so blocking the one button is
    // enough.
    const QSignalBlocker block(updateRadio);
    (plan.update ? updateRadio : copyRadio)->setChecked(true);
  }
  filesLabel->setVisible(plan.update);
  removeLeftCheck->setVisible(plan.update && !plan.filesLeft.isEmpty());
  if (plan.update) filesLabel->setText(ChangesText(plan));
  removeLeftCheck->setText(
      tr("&Remove the %1 the download does not hold (they go to the trash with the "
                     "old folder)")
          .arg(Counted(int(plan.filesLeft.size()), "file", "files")));
}

}  // namespace hb
