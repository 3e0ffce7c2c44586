/*
 * Carries out the install, remove and undo commands of the aircraft list, and fills the two
 * preview dialogs for a single texture and for aircraft. An install reads the download on the
 * worker, plans it, shows the plan, then runs the plan on the worker and goes through Done;
 * removals and undo ask a question in place of the preview. What passes between the steps lives in
 * shared pointers captured by the lambdas, since the methods may have returned when a worker
 * finishes. Begin opens a command and every path after it has to reach End.
 */
#include "install/InstallCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "aircraftcfg/Paths.h"
#include "catalogue/Catalogue.h"
#include "install/InstallTexturesDialog.h"
#include "install/UpdateChoice.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/ProgressSink.h"
#include "ui_InstallAircraftDialog.h"
#include "ui_InstallTextureDialog.h"
#include "undo/UndoStore.h"

namespace hb {
namespace {
using aircraftcfg::FolderOf;
using aircraftcfg::NativePath;
using aircraftcfg::ShownPath;

// Used as dialog titles and, for a refused download, as the command's name in the log; they are
// not translated.
const QString kInstallTexture = QStringLiteral("Install Texture");
const QString kRemoveTexture = QStringLiteral("Remove Texture");
const QString kInstallAircraft = QStringLiteral("Install Aircraft");
const QString kRemoveAircraft = QStringLiteral("Remove Aircraft");

QString SizeText(std::uint64_t bytes) { return QLocale::system().formattedDataSize(qint64(bytes)); }

// A count of 1 reads "1 file, ...", while 0 and 12 read "0 files, ..." and "12 files, ..."; the
// size follows the system locale.
QString FilesText(int files, std::uint64_t bytes) {
  return QStringLiteral("%1 %2, %3")
      .arg(files)
      .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"), SizeText(bytes));
}

// Goes by the end of the name alone, without opening anything: skin.tar.gz matches through .gz,
// and SKIN.ZIP through the case-insensitive test.
bool IsArchiveName(const QString& path) {
  static const char* kinds[] = {".zip", ".7z", ".rar", ".tar", ".tgz", ".gz", ".bz2", ".xz"};
  for (const char* k : kinds)
    if (path.endsWith(QLatin1String(k), Qt::CaseInsensitive)) return true;
  return false;
}


}  // namespace

// ---- the previews

InstallTextureDialog::InstallTextureDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::InstallTextureDialog) {
  // setupUi makes the widgets, so the public pointers can be taken from ui_ only after it. The
  // dialog owns what they point to.
  ui_->setupUi(this);
  setObjectName(QStringLiteral("installTextureDialog"));
  targetLabel = ui_->targetLabel;
  numberLabel = ui_->numberLabel;
  gapLabel = ui_->gapLabel;
  renumberCheck = ui_->renumberCheck;
  folderLabel = ui_->folderLabel;
  titleEdit = ui_->titleEdit;
  titleNote = ui_->titleNote;
  sectionText = ui_->sectionText;
  refusalLabel = ui_->refusalLabel;
  sectionText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  installButton = ui_->buttons->addButton(tr("&Install"), QDialogButtonBox::AcceptRole);
  installButton->setObjectName(QStringLiteral("installButton"));
  cancelButton = ui_->buttons->addButton(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  copyLabel = ui_->copyLabel;
  fitLabel = ui_->fitLabel;
  aircraftCaption = ui_->aircraftCaption;
  aircraftCombo = ui_->aircraftCombo;
  // These stay hidden until Show, ShowFit or SetAircraftChoices has something to put in them.
  copyLabel->hide();
  fitLabel->hide();
  aircraftCaption->hide();
  aircraftCombo->hide();
  // activated is sent for a choice by the user, not for filling the list, so SetAircraftChoices
  // does not ask for a new target.
  connect(aircraftCombo, &QComboBox::activated, this,
          [this](int index) { Q_EMIT targetChosen(aircraftCombo->itemData(index).toString()); });
  connect(renumberCheck, &QCheckBox::toggled, this, &InstallTextureDialog::planChanged);
  // textEdited, unlike textChanged, is not sent by setText: Show can write the planned title
  // without setting off another plan.
  connect(titleEdit, &QLineEdit::textEdited, this, &InstallTextureDialog::planChanged);
  updateChoice = new UpdateChoice(this);
  // Inserting at the caption's index puts the choice directly above the caption of the section
  // preview.
  ui_->layout->insertWidget(ui_->layout->indexOf(ui_->sectionCaption), updateChoice);
  connect(updateChoice, &UpdateChoice::changed, this, &InstallTextureDialog::planChanged);
}

InstallTextureDialog::~InstallTextureDialog() = default;

void InstallTextureDialog::Show(const install::TexturePlan& plan) {
  targetLabel->setText(ShownPath(plan.cfgPath));
  QString number =
      plan.update ? tr("[fltsim.%1], the installed one: it keeps its number").arg(plan.number)
                  : tr("[fltsim.%1], after the last section the simulator reads").arg(plan.number);
  if (plan.target.numberTaken)
    number +=
        QStringLiteral(". A header of that number stands in the file already: Renumber first");
  numberLabel->setText(number);
  // The check box stays visible while the plan renumbers, so the user can still untick it. With
  // neither a gap nor a renumbering, label and box are both hidden.
  const bool gap = plan.target.gap || plan.renumberFirst;
  gapLabel->setVisible(gap);
  renumberCheck->setVisible(gap);
  if (gap) {
    gapLabel->setText(
        plan.renumberFirst
            ? tr("The file has sections the simulator never reads (a gap, a "
                             "number twice, or a header without keys on the new section's "
                             "number). Renumbering them first changes %1 headers.")
                  .arg(plan.renumber.size())
            : tr("The file has sections the simulator never reads (a gap, a "
                             "number twice, or a header without keys on the new section's "
                             "number)."));
  }
  QString folder = QStringLiteral("%1 (%2)").arg(plan.folderName, FilesText(plan.files, plan.size));
  if (plan.folderName != plan.offeredName)
    folder +=
        QStringLiteral(". %1 exists already, so it is installed as %2 and texture= names that.")
            .arg(plan.offeredName, plan.folderName);
  folderLabel->setText(folder);
  // setText moves the cursor to the end, so the field is written only when the text differs.
  // Otherwise each letter typed in the middle of the title would throw the cursor out of its
  // place.
  if (titleEdit->text() != plan.title) titleEdit->setText(plan.title);
  titleNote->setVisible(plan.titleTaken);
  sectionText->setPlainText(plan.sectionText);
  // A plan with a refusal can be looked at but not accepted: Install stays disabled until a later
  // plan comes without one.
  refusalLabel->setVisible(!plan.refusal.isEmpty());
  refusalLabel->setText(plan.refusal);
  installButton->setEnabled(plan.refusal.isEmpty());
  // For such a download copyOf is the number of the variation that was selected when the command
  // started; InstallOneTexture puts it into the offer.
  copyLabel->setVisible(plan.offer.sectionless);
  if (plan.offer.sectionless)
    copyLabel->setText(
        tr("The download holds no [fltsim.x] section: this is a copy of the selected "
           "variation's [fltsim.%1], with texture= naming the new folder and the title above.")
            .arg(plan.offer.copyOf));
  updateChoice->Show(plan);
}

void InstallTextureDialog::SetAircraftChoices(const QString& target,
                                              const std::vector<install::AircraftUse>& others) {
  const QSignalBlocker block(aircraftCombo);
  aircraftCombo->clear();
  // What tells them apart first: the paths are long and alike.
  aircraftCombo->addItem(tr("The selected aircraft: %1").arg(ShownPath(target)), target);
  // The item's data is the cfg path that targetChosen sends; the text is only for reading. One
  // matching variation gives "1 variation uses", three give "3 variations use". With no others the
  // list holds the target alone and its row is hidden.
  for (const install::AircraftUse& use : others)
    aircraftCombo->addItem(tr("\"%1\" (%2 %3 the download's values): %4")
                               .arg(use.title)
                               .arg(use.variations)
                               .arg(use.variations == 1 ? tr("variation uses")
                                                        : tr("variations use"),
                                    ShownPath(use.cfg)),
                           use.cfg);
  aircraftCaption->setVisible(!others.empty());
  aircraftCombo->setVisible(!others.empty());
}

void InstallTextureDialog::ShowFit(const install::AircraftFit& fit, bool othersListed) {
  // The fit depends on the target file, so PreviewTexture calls this again after a new plan.
  // othersListed only picks the closing sentence, according to whether the list offers more than
  // the target.
  fitLabel->setVisible(!fit.Fits());
  if (fit.Fits()) return;
  fitLabel->setText(fit.Warning() +
                    (othersListed ? tr(" The aircraft of the catalogue that use it can be "
                                       "chosen below.")
                                  : tr(" No aircraft of the catalogue uses it.")));
}

InstallAircraftDialog::InstallAircraftDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::InstallAircraftDialog) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("installAircraftDialog"));
  intoCombo = ui_->intoCombo;
  aircraftTable = ui_->aircraftTable;
  noteLabel = ui_->noteLabel;
  installButton = ui_->buttons->addButton(tr("&Install"), QDialogButtonBox::AcceptRole);
  installButton->setObjectName(QStringLiteral("installButton"));
  cancelButton = ui_->buttons->addButton(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  // currentIndexChanged is also sent when code changes the index, hence the blocker in Show.
  connect(intoCombo, &QComboBox::currentIndexChanged, this, &InstallAircraftDialog::intoChanged);
}

InstallAircraftDialog::~InstallAircraftDialog() = default;

void InstallAircraftDialog::Show(const install::AircraftPlan& plan, const QStringList& folders) {
  {
    // Without the block, refilling the list would emit intoChanged, whose handler in
    // InstallAircraft plans again and calls Show, which would refill the list once more.
    const QSignalBlocker block(intoCombo);
    intoCombo->clear();
    for (const QString& f : folders) intoCombo->addItem(ShownPath(f), f);
    // A folder missing from the list is added, so the index set next is not -1 and Edited reads
    // back a real folder.
    if (intoCombo->findData(plan.into) < 0) intoCombo->addItem(ShownPath(plan.into), plan.into);
    intoCombo->setCurrentIndex(intoCombo->findData(plan.into));
  }
  aircraftTable->setRowCount(int(plan.items.size()));
  QStringList notes;
  for (int row = 0; row < int(plan.items.size()); ++row) {
    const auto& item = plan.items[std::size_t(row)];
    // Column 0 holds the folder name and is the one cell Edited reads back. setItem gives the item
    // to the table, which deletes the item it replaces when Show runs again.
    auto* name = new QTableWidgetItem(item.name);
    aircraftTable->setItem(row, 0, name);
    for (int col : {1, 2}) {
      auto* cell =
          new QTableWidgetItem(col == 1 ? item.offer.title : FilesText(item.files, item.size));
      cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
      aircraftTable->setItem(row, col, cell);
    }
    // offer.name is the name the download came with, item.name the one planned in its place.
    if (item.renamed)
      notes << tr("%1 exists already and is never overwritten: this one is named %2.")
                   .arg(item.offer.name, item.name);
  }
  aircraftTable->resizeColumnsToContents();
  notes << tr("Folder names can be edited in the list.");
  noteLabel->setText(notes.join(u'\n'));
}

install::AircraftPlan InstallAircraftDialog::Edited(const install::AircraftPlan& plan) const {
  install::AircraftPlan out = plan;
  out.into = intoCombo->currentData().toString();
  // Rows are matched to items by position, so this works only with the plan shown last. Blanks
  // around a typed name are cut off; a row without a name item keeps the planned name.
  for (int row = 0; row < int(out.items.size()) && row < aircraftTable->rowCount(); ++row)
    if (const QTableWidgetItem* name = aircraftTable->item(row, 0))
      out.items[std::size_t(row)].name = name->text().trimmed();
  return out;
}

// ---- the commands

InstallCommands::InstallCommands(CommandContext context, const Catalogue& catalogue,
                                 std::shared_ptr<undo::UndoStore> store, QObject* parent)
    : Command(std::move(context), parent), catalogue_(catalogue) {
  // Ownership is shared because the worker lambdas below hold their own pointer to the store while
  // they run.
  store_ = store ? std::move(store) : std::make_shared<undo::UndoStore>();
  JoinLane(Context().writers);
  // Runs Selection on a throwaway, so that the three actions that need a variation are enabled by
  // the same test their slots make before they start.
  const auto selected = [this] {
    Selected sel;
    return Selection(sel);
  };
  // Install Aircraft passes no enabled test, as it works without a selected variation. The others
  // pass selected or, for Undo, a look at the undo store.
  auto make = [this](const QString& text, const char* name, QList<Spot> spots,
                     void (InstallCommands::*slot)(), std::function<bool()> enabled = {}) {
    QAction* a = AddAction(text, name, std::move(spots), std::move(enabled));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Access keys unique within the list's menu and the File menu.
  installAircraft = make(tr("Install &Aircraft"), "actInstallAircraft",
                         {{Spot::FileMenu, 30}, {Spot::ListMenu, 30}},
                         &InstallCommands::InstallAircraft);
  removeAircraft = make(tr("&Remove Aircraft"), "actRemoveAircraft",
                        {{Spot::ListMenu, 31}}, &InstallCommands::RemoveAircraft, selected);
  installTexture = make(tr("I&nstall Texture"), "actInstallTexture",
                        {{Spot::FileMenu, 31}, {Spot::ListMenu, 40}},
                        &InstallCommands::InstallTexture, selected);
  removeTexture = make(tr("Remo&ve Texture"), "actRemoveTexture",
                       {{Spot::ListMenu, 41}}, &InstallCommands::RemoveTexture, selected);
  // Offered by each command's message; placed nowhere.
  undo = make(tr("&Undo Install"), "actUndoInstall", {}, &InstallCommands::Undo,
              [this] { return !install::UndoCaption(*store_).isEmpty(); });
  UpdateActions(true);
}

// The lambdas that finish a piece of work use this and its members, so the work has to be over
// before store_ is destroyed.
InstallCommands::~InstallCommands() { StopWork(); }

QList<QAction*> InstallCommands::Actions() const {
  return {installAircraft, removeAircraft, installTexture, removeTexture, undo};
}

void InstallCommands::Refresh() {
  const QString caption = install::UndoCaption(*store_);
  // "Undo Remove" becomes "&Undo Remove", which makes the first letter the access key. With
  // nothing to undo the text falls back to Undo Install.
  undo->setText(u'&' + (caption.isEmpty() ? tr("Undo Install") : caption));
}

// Turns the current selection into the file and section number that the planning functions take.
// Returns false and leaves out untouched when no variation is selected or the catalogue has no
// node for its indices; the slots then return without doing anything.
bool InstallCommands::Selection(Selected& out) const {
  // The hb:: is needed: inside this class the plain name Selection means the method.
  const hb::Selection sel = SelectionNow();
  if (!sel.HasVariation()) return false;
  const TreeNode* node = catalogue_.Variation(sel.current->SectionIndex, sel.current->VariationIndex);
  if (!node) return false;
  out.cfg = install::CfgOnDisk(QString::fromStdU16String(node->AttributeValue(u"FileName")));
  out.number = QString::fromStdU16String(node->AttributeValue(u"FileGroupIndex")).toInt();
  out.caption = sel.caption;
  return true;
}

namespace {
// A free function has no tr of its own, so the strings go under the context of InstallCommands.
// The second entry lets the user pick a loose file, which PackageOf turns into its folder.
QString DownloadFilter() {
  return InstallCommands::tr(
      "Downloads (*.zip *.7z *.rar *.tar *.tgz *.tar.gz *.tar.bz2 *.tar.xz);;"
      "Any file of an unpacked folder (*)");
}

// A file of a download unpacked already stands for its folder.
QString PackageOf(const QString& chosen) {
  if (IsArchiveName(chosen) || QFileInfo(chosen).isDir()) return chosen;
  return QFileInfo(chosen).absolutePath();
}

// Several files of one unpacked folder are one download: a/1.bmp, a/2.bmp and b.zip give two
// packages, in the order chosen. Without the test for duplicates, two files of the same folder
// would go through the batch preview as two installs of the same thing.
QStringList PackagesOf(const QStringList& chosen) {
  QStringList out;
  for (const QString& c : chosen) {
    const QString p = PackageOf(c);
    if (!out.contains(p)) out << p;
  }
  return out;
}
}  // namespace

QString InstallCommands::ChoosePackage(const QString& title) {
  // Install Texture and Install Aircraft both start in the folder of the last download.
  const QString chosen = dialogs().OpenFileAt(QStringLiteral("Downloads"), window(), title,
                                              QString(), DownloadFilter());
  if (chosen.isEmpty()) return {};
  return PackageOf(chosen);
}

QStringList InstallCommands::ChoosePackages(const QString& title) {
  return PackagesOf(dialogs().OpenFilesAt(QStringLiteral("Downloads"), window(), title, QString(),
                                         DownloadFilter()));
}

// Last step of the installs and removals, reached with the command still open. A failure is shown
// and ends the command without a rebuild. After a success the message offers the undo: if it is
// taken, RunUndo ends the command and asks for the rebuild, so this method does neither; if not,
// it does both.
void InstallCommands::Done(const QString& title, const install::Outcome& outcome) {
  if (!outcome.ok) {
    dialogs().ShowMessage(window(), title, outcome.message, Dialogs::Icon::Critical);
    return End();
  }
  if (dialogs().ShowDone(window(), title, outcome.message, install::UndoCaption(*store_)))
    return RunUndo(title, true, outcome.stepId);
  End();
  Q_EMIT rebuildRequested(Keep::ByContent);
}

// Reads a download and what it offers on the worker (Cancel drops the result), then hands both
// on; a refused download is logged, shown, and ends the command.
template <class Offer>
void InstallCommands::ReadPackage(
    const QString& title, const QString& source,
    std::vector<Offer> (*offersOf)(const install::Package&, const std::atomic<bool>*),
    std::function<void(const std::shared_ptr<PackageRead<Offer>>&)> then) {
  Begin();
  // Shared by the worker, the done step and whatever then captures, so the opened package outlives
  // this call.
  auto st = std::make_shared<PackageRead<Offer>>();
  // The last argument is an aliasing pointer: it shares ownership of st but points at its stop
  // flag, so the flag stays valid for as long as the pointer is held.
  Run(
      tr("Reading %1. Please wait...").arg(QFileInfo(source).fileName()),
      [st, source, offersOf, title] {
        try {
          st->package = install::Package::Open(NativePath(source), {}, &st->stop);
          st->offers = offersOf(*st->package, &st->stop);
        } catch (const install::Refused& e) {
          // The refusal is kept as text here and shown in the done step, because this part runs on
          // the worker and a dialog belongs to the window's thread.
          st->error = QString::fromUtf8(e.what());
          WriteLog(u"%s refused: %s", {title, st->error});
        }
      },
      [this, st, title, then] {
        // Tested before the error: after a cancel neither a result nor a message is wanted.
        if (st->stop) return End();
        if (!st->error.isEmpty()) {
          dialogs().ShowMessage(window(), title, st->error, Dialogs::Icon::Critical);
          return End();
        }
        // From here the duty to call End passes to then, on each of its ways out.
        then(st);
      },
      std::shared_ptr<std::atomic<bool>>(st, &st->stop));
}

void InstallCommands::InstallTexture() {
  if (!Free()) return;
  // The target is fixed before the file dialog opens. Nothing has begun yet, so the early returns
  // need no End.
  Selected sel;
  if (!Selection(sel)) return;
  WriteLog(u"Executing Install Texture");
  InstallTextureFrom(sel, ChoosePackages(kInstallTexture));
}

void InstallCommands::InstallTextureFiles(const QStringList& files) {
  if (!Free() || files.isEmpty()) return;
  Selected sel;
  if (!Selection(sel)) return;
  WriteLog(u"Executing Install Texture for %d dropped files", {int(files.size())});
  // Dropped paths are reduced like chosen ones: dropping all files of an unpacked folder comes to
  // the same as dropping the folder, if they lie directly in it.
  InstallTextureFrom(sel, PackagesOf(files));
}

void InstallCommands::InstallTextureFrom(const Selected& sel, const QStringList& sources) {
  // An empty list, as from a dismissed file dialog, passes both tests and nothing is begun.
  if (sources.size() == 1) return InstallOneTexture(sel, sources.front());
  if (sources.size() > 1) InstallManyTextures(sel, sources);
}

// The variation is picked and planned first, because the fit test works on the oldBytes the plan
// holds. If the offer fits, the preview follows at once; if not, the other aircraft are looked up
// on the worker and the preview comes with that list.
void InstallCommands::InstallOneTexture(const Selected& sel, const QString& source) {
  ReadPackage<install::TextureOffer>(
      kInstallTexture, source, &install::RepaintOffers,
      [this, sel](const std::shared_ptr<PackageRead<install::TextureOffer>>& st) {
        int pick = 0;
        if (st->offers.size() > 1) {
          QStringList labels;
          for (const auto& o : st->offers) labels << o.Label();
          pick =
              dialogs().ChooseOne(window(), kInstallTexture,
                                 tr("The download holds several variations. Which one "
                                                "goes into %1?")
                                     .arg(ShownPath(sel.cfg)),
                                 labels);
          // An index outside the list, below 0 included, counts as no choice and ends the command.
          if (pick < 0 || pick >= int(st->offers.size())) return End();
        }
        const install::TitleTaken taken = install::CatalogueTitles(catalogue_);
        install::TextureOffer offer = st->offers[std::size_t(pick)];
        // A download without a section borrows one: with [fltsim.3] selected, copyOf is 3, and the
        // preview names that section as the one copied.
        if (offer.sectionless) offer.copyOf = sel.number;
        install::TexturePlan plan;
        try {
          // The last argument asks for renumbering first; the preview's check box can take that
          // back in a later plan.
          plan = install::PlanTexture(*st->package, offer, sel.cfg, taken, true);
        } catch (const install::Refused& e) {
          dialogs().ShowMessage(window(), kInstallTexture, QString::fromUtf8(e.what()),
                               Dialogs::Icon::Critical);
          return End();
        }
        const install::AircraftFit fit = install::FitOf(offer.section, plan.oldBytes);
        if (fit.Fits()) return PreviewTexture(st, offer, plan, {});
        // Made for another aircraft, it seems: the catalogue's files are read on the worker
        // for those it fits.
        auto others = std::make_shared<std::vector<install::AircraftUse>>();
        // This search needs a flag of its own: st->stop belongs to the reading, which is over by
        // now.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        // The worker gets its own file list, fit and path, so it does not reach into catalogue_ or
        // sel. It writes others, which the done step reads only afterwards.
        Run(
            tr("Looking for the aircraft it is made for. Please wait..."),
            [files = catalogue_.AircraftFiles, fit, cfg = sel.cfg, others, cancel] {
              *others = install::AircraftUsing(files, fit, cfg, cancel.get());
            },
            [this, st, offer, plan, others, cancel] {
              // Cancelling the search ends the whole command; the preview is not opened with a
              // list that may be incomplete.
              if (*cancel) return End();
              PreviewTexture(st, offer, plan, *others);
            },
            cancel);
      });
}

void InstallCommands::PreviewTexture(
    const std::shared_ptr<PackageRead<install::TextureOffer>>& st,
    const install::TextureOffer& offer, install::TexturePlan plan,
    const std::vector<install::AircraftUse>& others) {
  // One set of taken titles serves each plan made while this preview is open.
  const install::TitleTaken taken = install::CatalogueTitles(catalogue_);
  // The handlers below hold plan and the other locals by reference. That works because the preview
  // is run to its end within this call and the connections go with dlg.
  InstallTextureDialog dlg(window());
  // The fit is worked out from the current plan each time, since another target file brings other
  // oldBytes.
  auto show = [&] {
    dlg.Show(plan);
    dlg.ShowFit(install::FitOf(offer.section, plan.oldBytes), !others.empty());
  };
  // Filled only once, so the first target stays on top of the list whichever one is chosen later.
  dlg.SetAircraftChoices(plan.cfgPath, others);
  show();
  connect(&dlg, &InstallTextureDialog::planChanged, &dlg, [&] {
    try {
      // Plans again for the file of the current plan with all choices as they now stand. If
      // PlanTexture throws, the assignment does not happen, and the previous plan and what is
      // shown of it stay.
      plan = install::PlanTexture(*st->package, offer, plan.cfgPath, taken,
                                  dlg.renumberCheck->isChecked(), dlg.titleEdit->text(),
                                  dlg.updateChoice->Update(), dlg.updateChoice->RemoveLeft());
      show();
    } catch (const install::Refused&) {
    }
  });
  connect(&dlg, &InstallTextureDialog::targetChosen, &dlg, [&](const QString& cfg) {
    try {
      // Another file: what is installed there is another matter, so a copy until chosen.
      plan = install::PlanTexture(*st->package, offer, cfg, taken, true, dlg.titleEdit->text());
    } catch (const install::Refused& e) {
      // The refusal is put into the plan at hand, so that show() displays its text and disables
      // Install.
      plan.refusal = QString::fromUtf8(e.what());
    }
    show();
  });
  const int result = runTextureDialog ? runTextureDialog(dlg) : dlg.exec();
  if (result != QDialog::Accepted) return End();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto outcome = std::make_shared<install::Outcome>();
  // The worker gets copies of the plan and of the store pointer, as the locals of this call may be
  // gone while it runs. st comes along because the package is read from it.
  Run(
      (plan.update ? tr("Updating %1. Please wait...") : tr("Installing %1. Please wait..."))
          .arg(plan.folderName),
      [st, plan, outcome, cancel, store = store_] {
        *outcome = install::InstallTexture(*st->package, plan, *store, cancel.get());
      },
      [this, outcome, cfg = plan.cfgPath, number = plan.number] {
        // The wanted variation is announced before Done, which may ask for the rebuild. The number
        // is that of the new section or, for an update, the one the installed section keeps.
        if (outcome->ok) Q_EMIT variationWanted(cfg, number);
        Done(kInstallTexture, *outcome);
      },
      cancel);
}

void InstallCommands::InstallManyTextures(const Selected& sel, const QStringList& sources) {
  Begin();
  struct Read {
    QString source;
    std::optional<install::Package> package;
    std::vector<install::TextureOffer> offers;
    QString error;
  };
  struct Reads {
    std::vector<Read> items;
    // One flag for all downloads: it stops the one being read and, through the test in the loop,
    // those after it.
    std::atomic<bool> stop{false};
  };
  auto st = std::make_shared<Reads>();
  // The list gets its full size here and must not grow later, because the choices and the
  // installing worker keep pointers to the packages in it.
  for (const QString& source : sources) st->items.push_back({source, {}, {}, {}});
  Run(
      tr("Reading %1 downloads. Please wait...").arg(sources.size()),
      [st] {
        // One after the other: a download refused is that one's, the others are read on.
        for (Read& r : st->items) {
          if (st->stop) return;
          try {
            r.package = install::Package::Open(NativePath(r.source), {}, &st->stop);
            r.offers = install::TextureOffers(*r.package, &st->stop);
          } catch (const install::Refused& e) {
            // Open may have succeeded before TextureOffers refused. Clearing the package makes an
            // empty one the single mark of an unusable download, which the steps below test for.
            r.package.reset();
            r.error = QString::fromUtf8(e.what());
            WriteLog(u"%s refused: %s", {kInstallTexture, r.error});
          }
        }
      },
      [this, st, sel] {
        if (st->stop) return End();
        // The variation of each download that holds several.
        std::vector<install::BatchChoice> choices;
        // Leads from a download to its entry in choices, or -1 for one that could not be read.
        // With the second of three refused it holds 0, -1, 1, and choices has two entries.
        std::vector<int> choiceOf(st->items.size(), -1);
        for (std::size_t i = 0; i < st->items.size(); ++i) {
          Read& r = st->items[i];
          if (!r.package) continue;
          int pick = 0;
          if (r.offers.size() > 1) {
            QStringList labels;
            for (const auto& o : r.offers) labels << o.Label();
            pick = dialogs().ChooseOne(
                window(), kInstallTexture,
                tr("%1 holds several variations. Which one goes into %2?")
                    .arg(QFileInfo(r.source).fileName(), ShownPath(sel.cfg)),
                labels);
            // Leaving one of these questions ends the whole batch, not just this download.
            if (pick < 0 || pick >= int(r.offers.size())) return End();
          }
          choiceOf[i] = int(choices.size());
          // The pointer leads into st->items, so st has to live as long as choices, packages and
          // the worker that installs them.
          choices.push_back({&*r.package, r.offers[std::size_t(pick)], false});
        }
        // Reached only when not one download could be read. With at least one readable, the
        // refused ones appear as rows of the preview instead.
        if (choices.empty()) {
          QStringList why;
          for (const Read& r : st->items)
            why << QStringLiteral("%1: %2").arg(QFileInfo(r.source).fileName(), r.error);
          dialogs().ShowMessage(window(), kInstallTexture,
                               tr("None of the downloads can be installed.\n\n%1")
                                   .arg(why.join(u'\n')),
                               Dialogs::Icon::Critical);
          return End();
        }
        const install::TitleTaken taken = install::CatalogueTitles(catalogue_);
        std::vector<install::TexturePlan> plans;
        InstallTexturesDialog dlg(window());
        auto plan = [&](bool renumber) {
          // The rows point into plans, which this assignment replaces, so the dialog has to get
          // new rows right after it. The code counts on one plan per choice in the same order, as
          // choiceOf indexes both lists.
          plans = install::PlanTextures(choices, sel.cfg, taken, renumber);
          std::vector<InstallTexturesDialog::Row> rows;
          // Each download gets a row, so row numbers match st->items. With choiceOf 0, -1, 1 the
          // middle row has no plan but its error, and the last row shows plans[1].
          for (std::size_t i = 0; i < st->items.size(); ++i)
            rows.push_back({QFileInfo(st->items[i].source).fileName(),
                            choiceOf[i] < 0 ? nullptr : &plans[std::size_t(choiceOf[i])],
                            st->items[i].error});
          dlg.Show(sel.cfg, rows);
        };
        try {
          plan(true);
        } catch (const install::Refused& e) {
          dialogs().ShowMessage(window(), kInstallTexture, QString::fromUtf8(e.what()),
                               Dialogs::Icon::Critical);
          return End();
        }
        connect(&dlg, &InstallTexturesDialog::planChanged, &dlg, [&] {
          // All rows are read again, since the signal does not say which one changed. A row with
          // -1 has no entry in choices to write to.
          for (std::size_t i = 0; i < st->items.size(); ++i)
            if (choiceOf[i] >= 0) choices[std::size_t(choiceOf[i])].update = dlg.UpdateChosen(int(i));
          try {
            plan(dlg.renumberCheck->isChecked());
          } catch (const install::Refused&) {
          }
        });
        const int result = runTexturesDialog ? runTexturesDialog(dlg) : dlg.exec();
        if (result != QDialog::Accepted) return End();
        // Runs parallel to plans: both follow the order of choices, and InstallTextures is given
        // the two lists together.
        std::vector<const install::Package*> packages;
        for (const install::BatchChoice& c : choices) packages.push_back(c.package);
        // Those that could not be read are named with the outcome.
        QStringList unread;
        for (const Read& r : st->items)
          if (!r.package)
            unread << QStringLiteral("%1: %2").arg(QFileInfo(r.source).fileName(), r.error);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto outcome = std::make_shared<install::Outcome>();
        // The window shows the first that goes in.
        int first = -1;
        for (const auto& p : plans)
          if (first < 0 && p.refusal.isEmpty()) first = p.number;
        // st is captured although the worker does not name it: packages holds bare pointers to the
        // packages inside st, which would dangle without it.
        Run(
            tr("Installing %1 downloads. Please wait...").arg(packages.size()),
            [st, packages, plans, outcome, cancel, store = store_] {
              *outcome = install::InstallTextures(packages, plans, *store, cancel.get());
            },
            [this, outcome, unread, first, cfg = sel.cfg] {
              // Added before Done, because Done shows the message. If the outcome has a "Not
              // installed:" list already, the unread downloads continue it on a new line;
              // otherwise they bring the heading with them.
              if (!unread.isEmpty())
                outcome->message += (outcome->message.contains(QLatin1String("Not installed:"))
                                         ? QStringLiteral("\n")
                                         : tr("\n\nNot installed: ")) +
                                    unread.join(u'\n');
              if (outcome->ok) Q_EMIT variationWanted(cfg, first);
              Done(kInstallTexture, *outcome);
            },
            cancel);
      },
      std::shared_ptr<std::atomic<bool>>(st, &st->stop));
}

void InstallCommands::InstallAircraft() {
  if (!Free()) return;
  WriteLog(u"Executing Install Aircraft");
  const QString source = ChoosePackage(kInstallAircraft);
  // Nothing has begun before a download is chosen, so this return needs no End.
  if (source.isEmpty()) return;
  ReadPackage<install::AircraftOffer>(
      kInstallAircraft, source, &install::AircraftOffers,
      [this](const std::shared_ptr<PackageRead<install::AircraftOffer>>& st) {
        QStringList folders = install::AircraftParents(catalogue_);
        // With no folder known from the catalogue the user is asked for one. By now ReadPackage
        // has begun the command, so giving up here has to call End.
        if (folders.isEmpty()) {
          const QString chosen = dialogs().ChooseFolder(
              window(), tr("Install the aircraft into"), QString());
          if (chosen.isEmpty()) return End();
          // Folders carry a trailing slash because names are simply appended: C:/Sim/Aircraft
          // becomes C:/Sim/Aircraft/, and an aircraft named Foo later gives C:/Sim/Aircraft/Foo/.
          folders << (chosen.endsWith(u'/') ? chosen : chosen + u'/');
        }
        install::AircraftPlan plan =
            install::PlanAircraft(*st->package, st->offers, folders.front());
        InstallAircraftDialog dlg(window());
        dlg.Show(plan, folders);
        connect(&dlg, &InstallAircraftDialog::intoChanged, &dlg, [&] {
          // All aircraft are planned again for the new folder, as a name that is free in one
          // folder can be taken in another. Show then writes the planned names over those typed so
          // far.
          plan = install::PlanAircraft(*st->package, st->offers,
                                       dlg.intoCombo->currentData().toString());
          dlg.Show(plan, folders);
        });
        const int result = runAircraftDialog ? runAircraftDialog(dlg) : dlg.exec();
        if (result != QDialog::Accepted) return End();
        // The user's names are read once, after the dialog is accepted. From here on edited, not
        // plan, says what goes where.
        const install::AircraftPlan edited = dlg.Edited(plan);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto outcome = std::make_shared<install::Outcome>();
        Run(
            QCoreApplication::translate("hb::InstallCommands", "Installing. Please wait..."),
            [st, edited, outcome, cancel, store = store_] {
              *outcome = install::InstallAircraft(*st->package, edited, *store, cancel.get());
            },
            [this, outcome, edited] {
              // The first aircraft is named by its folder, made of into, the edited name and a
              // slash. The -1 stands where Install Texture gives a section number.
              if (outcome->ok && !edited.items.empty())
                Q_EMIT variationWanted(edited.into + edited.items.front().name + u'/', -1);
              Done(kInstallAircraft, *outcome);
            },
            cancel);
      });
}

void InstallCommands::RemoveTexture() {
  if (!Free()) return;
  Selected sel;
  if (!Selection(sel)) return;
  install::RemoveTexturePlan plan;
  try {
    // Planned before the question because the question is put together from the plan. The command
    // has not begun yet, so a refusal returns without End.
    plan = install::PlanRemoveTexture(sel.cfg, sel.number);
  } catch (const install::Refused& e) {
    WriteLog(u"Remove Texture refused: %s", {QString::fromUtf8(e.what())});
    dialogs().ShowMessage(window(), kRemoveTexture, QString::fromUtf8(e.what()),
                         Dialogs::Icon::Critical);
    return;
  }
  QString text =
      tr("Do you really want to remove the variation \"%1\" (%2) from %3?")
          .arg(plan.title.isEmpty() ? sel.caption : plan.title, plan.header, ShownPath(plan.cfgPath));
  if (!plan.removal.renumbered.empty())
    text += tr("\n\n%1 later sections are renumbered, so that the simulator still reads them.")
                .arg(plan.removal.renumbered.size());
  // A folder bound for the trash is named first; one that stays is mentioned only when none goes.
  // If neither is set, the stray texture= value below explains why no folder is touched.
  if (!plan.textureFolder.isEmpty())
    text += tr("\n\nIts texture folder %1 goes to the trash.")
                .arg(ShownPath(plan.textureFolder));
  else if (!plan.keptFolder.isEmpty())
    text += tr("\n\nIts texture folder %1 stays: another section names it.")
                .arg(ShownPath(plan.keptFolder));
  if (!plan.fallingBack.isEmpty()) {
    // Keeps the question short: 13 names are shown as the first ten and "and 3 more", while
    // exactly ten are all shown without that ending.
    constexpr int kNamed = 10;
    QStringList named = plan.fallingBack.mid(0, kNamed);
    if (plan.fallingBack.size() > kNamed)
      named << tr("and %1 more").arg(plan.fallingBack.size() - kNamed);
    text += tr("\n\nOther variations take textures from that folder (through their "
               "texture.cfg, or as the aircraft's base texture folder) and would be shown "
               "without them: %1.")
                .arg(named.join(QStringLiteral(", ")));
  }
  if (plan.textureFolder.isEmpty() && plan.keptFolder.isEmpty() && !plan.strayTexture.isEmpty())
    text += tr("\n\nIts texture= value names %1, which is no folder of the "
                "aircraft: no folder goes to the trash.")
                .arg(plan.strayTexture);
  if (!dialogs().AskYesNo(window(), tr("Question"), text)) return;
  // Begins only after the user has agreed, so a No above leaves nothing to end. Done ends the
  // command.
  Begin();
  auto outcome = std::make_shared<install::Outcome>();
  Run(
      tr("Removing %1. Please wait...").arg(plan.header),
      [plan, outcome, store = store_] { *outcome = install::RemoveTexture(plan, *store); },
      [this, outcome] { Done(kRemoveTexture, *outcome); });
}

void InstallCommands::RemoveAircraft() {
  if (!Free()) return;
  Selected sel;
  if (!Selection(sel)) return;
  QString folder = FolderOf(sel.cfg);
  // FolderOf leaves a slash at the end, and this cuts it off. With it, QFileInfo::fileName() below
  // would be empty and the progress text would name nothing: C:/Sim/Aircraft/Foo gives Foo,
  // C:/Sim/Aircraft/Foo/ gives an empty name.
  folder.chop(1);
  const QString text =
      tr("Do you really want to move the aircraft folder %1 to the trash? Every variation "
          "of its aircraft.cfg goes with it.")
          .arg(ShownPath(folder));
  if (!dialogs().AskYesNo(window(), tr("Question"), text)) return;
  Begin();
  auto outcome = std::make_shared<install::Outcome>();
  Run(
      tr("Removing %1. Please wait...").arg(QFileInfo(folder).fileName()),
      [folder, outcome, store = store_] { *outcome = install::RemoveAircraft(folder, *store); },
      [this, outcome] { Done(kRemoveAircraft, *outcome); });
}

void InstallCommands::Undo() {
  if (!Free()) return;
  const auto step = store_->Peek();
  const QString caption = install::UndoCaption(*store_);
  // Both are needed: the step supplies the wording and the id, the caption supplies the title of
  // the question and of the messages after it.
  if (!step || caption.isEmpty()) return;
  if (!dialogs().AskYesNo(window(), tr("Question"),
                         tr("%1: %2?\n\nWhat it changed is put back exactly as it was.")
                             .arg(caption, step->command + QStringLiteral(" ") + step->summary)))
    return;
  Begin();
  // Passes on the id of the step named in the question, so that the step undone is the one the
  // user agreed to.
  RunUndo(caption, false, step->id);
}

// Expects a command that is already open, begun by Undo or by the command whose message offered
// the undo, and ends it in the done step. The caller must not call End itself.
void InstallCommands::RunUndo(const QString& title, bool afterCommand, const QString& stepId) {
  auto out = std::make_shared<install::Outcome>();
  Run(
      tr("Undoing. Please wait..."),
      [out, store = store_, stepId] { *out = install::UndoLast(*store, stepId); },
      [this, out, title, afterCommand] {
        // A failure is shown in both cases. A success is reported only when Undo was called by
        // itself; after a command it stays silent, as the user has just answered that command's
        // message.
        if (!out->ok)
          dialogs().ShowMessage(window(), title, out->message, Dialogs::Icon::Critical);
        else if (!afterCommand)
          dialogs().ShowMessage(window(), title, out->message, Dialogs::Icon::Information);
        // End comes before the rebuild is asked for, as in Done. When Undo was called by itself
        // and failed without changing part of the files (partly is false), no rebuild is asked
        // for.
        End();
        // After a command the files changed whatever the undo did.
        if (afterCommand || out->ok || out->partly) Q_EMIT rebuildRequested(Keep::ByContent);
      });
}

}  // namespace hb
