#include "options/OptionsDialog.h"
#include "ui_OptionsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>

#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/SettingsText.h"
#include "options/SimulatorFoldersBox.h"
#include "simulators/SimulatorPath.h"
#include "simulators/FollowedSimulator.h"
#include "common/Icons.h"
#include "files/files.h"
#include "text/inifile.h"

namespace hb {
namespace {

bool EndsWithDelimiter(const QString& path) {
#ifdef Q_OS_WIN
  return path.endsWith(u'\\') || path.endsWith(u'/');
#else
  return path.endsWith(u'/');
#endif
}

// The file as spelled on disk: the simulator's files come from a case-insensitive platform.
QString ExistingFile(const QString& path) {
  const auto found = files::ResolveCaseInsensitive(QFile::encodeName(path).toStdString());
  if (!found || !files::IsFile(*found)) return {};
  return QFile::decodeName(QByteArray::fromStdString(*found));
}

// What "Search for FSX" and AutoFind look for, and where.
QString SimulatorsSought() {
  QString text = QCoreApplication::translate("hb::OptionsDialog", "Looked for Microsoft Flight Simulator X (boxed and Steam Edition) and Prepar3D v2 to v6 ");
#ifdef Q_OS_WIN
  text += QCoreApplication::translate("hb::OptionsDialog", "in the Windows registry of the current user and the machine.");
#else
  QStringList prefixes;
  for (const QString& prefix : winereg::WinePrefixes(QDir::homePath()))
    prefixes << QDir::toNativeSeparators(prefix);
  text += QCoreApplication::translate("hb::OptionsDialog", "in the registry files (user.reg, system.reg) of the Wine %1 %2.")
              .arg(prefixes.size() == 1 ? QStringLiteral("prefix") : QStringLiteral("prefixes"),
                   prefixes.join(QStringLiteral(", ")));
#endif
  return text;
}

}  // namespace

QString FolderPartOf(const QString& path) {
  qsizetype cut = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
  cut = std::max({cut, path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
#endif
  return cut < 0 ? QString() : path.left(cut + 1);
}

OptionsDialog::OptionsDialog(Dialogs& dialogs, QWidget* parent,
                               std::function<std::vector<Simulator>()> simulators)
    : QDialog(parent), dialogs_(dialogs), simulators_(std::move(simulators)), ui_(new Ui::OptionsDialog) {
  if (!simulators_)
    simulators_ = [this] {
      // The user asks: what was installed since the build counts.
      registry_ = std::make_shared<const RegistrySnapshot>();
      QStringList notes;
      std::vector<Simulator> found = registry_->Simulators(&notes);
      for (const QString& note : notes) WriteLogMessage(note);
      return found;
    };
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  okButton = ui_->okButton;
  cancelButton = ui_->cancelButton;
  tabs = ui_->tabs;
  directoriesGroup = ui_->directoriesGroup;
  directoriesLabel = ui_->directoriesLabel;
  directoriesHint = ui_->directoriesHint;
  folderList = ui_->folderList;
  simulatorFolders = ui_->simulatorFolders;
  addButton = ui_->addButton;
  deleteButton = ui_->deleteButton;
  searchButton = ui_->searchButton;
  callsignGroup = ui_->callsignGroup;
  callsignFileLabel = ui_->callsignFileLabel;
  callsignFileEdit = ui_->callsignFileEdit;
  browseButton = ui_->browseButton;
  autoFindButton = ui_->autoFindButton;
  debugGroup = ui_->debugGroup;
  dumpCheck = ui_->dumpCheck;
  // A long path shows only in part; the whole of it is one hover away.
  connect(callsignFileEdit, &QLineEdit::textChanged, callsignFileEdit, &QLineEdit::setToolTip);
  browseButton->setFixedWidth(browseButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  connect(okButton, &QPushButton::clicked, this, &OptionsDialog::Ok);
  connect(cancelButton, &QPushButton::clicked, this, &OptionsDialog::Cancel);
  connect(addButton, &QPushButton::clicked, this, &OptionsDialog::AddFolder);
  connect(deleteButton, &QPushButton::clicked, this, &OptionsDialog::DeleteFolder);
  connect(searchButton, &QPushButton::clicked, this, &OptionsDialog::AddSimulatorFolder);
  connect(browseButton, &QPushButton::clicked, this, &OptionsDialog::ChooseCallsignFile);
  connect(autoFindButton, &QPushButton::clicked, this, &OptionsDialog::FindCallsignFile);
  // Folders the user lists are not offered again: the offers follow every change of the list.
  auto userFoldersChanged = [this] { simulatorFolders->SetUserFolders(Folders()); };
  connect(folderList->model(), &QAbstractItemModel::rowsInserted, this, userFoldersChanged);
  connect(folderList->model(), &QAbstractItemModel::rowsRemoved, this, userFoldersChanged);
  // A fixed dialog frame.
  setFixedSize(size());
}

OptionsDialog::~OptionsDialog() = default;

// The settings file keeps one value per line, so a name holding a line break (Linux allows one)
// cannot be stored, nor a character the file's encoding cannot hold; such a name is refused
// with a message instead of failing or being garbled when Ok writes it.
bool OptionsDialog::Storable(const QString& path) {
  QString why;
  if (path.contains(u'\r') || path.contains(u'\n'))
    why = tr("its name holds a line break, which the settings file cannot keep.");
  else if (canHold_ && !canHold_(path))
    why = tr("the settings file's encoding cannot hold its name.");
  else
    return true;
  dialogs_.ShowMessage(this, tr("Options"),
                       tr("\"%1\" cannot be used: %2").arg(path, why),
                       Dialogs::Icon::Warning);
  return false;
}

QStringList OptionsDialog::Folders() const {
  QStringList folders;
  for (int i = 0; i < folderList->count(); ++i) folders << folderList->item(i)->text();
  return folders;
}

bool OptionsDialog::HasFolder(const QString& folder) const {
  for (int i = 0; i < folderList->count(); ++i)
    if (folderList->item(i)->text().compare(folder, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void OptionsDialog::Ok() {
  accepted_ = true;
  accept();
}

void OptionsDialog::Cancel() {
  accepted_ = false;
  reject();
}

QString BrowseForFolder(Dialogs& dialogs, QWidget* parent, const QString& title,
                        const QString& initialFolder) {
  return dialogs.ChooseFolderAt(QStringLiteral("OptionsFolder"), parent, title, initialFolder);
}

void OptionsDialog::AddFolder() {
  QString folder = BrowseForFolder(dialogs_, this, tr("Choose Directory:"), QString());
  // An empty answer is the cancelled browser; checking before the delimiter is added keeps
  // the file-system root "/" a folder one can choose.
  if (folder.isEmpty()) return;
  if (!EndsWithDelimiter(folder)) folder += u'/';
  if (HasFolder(folder) || !Storable(folder)) return;
  folderList->addItem(folder);
}

void OptionsDialog::DeleteFolder() {
  const QList<QListWidgetItem*> selected = folderList->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.first();
}

QString OptionsDialog::SimulatorFolder() const {
  const std::vector<Simulator> found = simulators_();
  return found.empty() ? QString() : found.front().folder;
}

void OptionsDialog::AddSimulatorFolder() {
  const std::vector<Simulator> found = simulators_();
  if (found.empty()) {
    dialogs_.ShowMessage(this, tr("Search for FSX"),
                         tr("No simulator was found. ") + SimulatorsSought(),
                         Dialogs::Icon::Information);
    return;
  }
  std::size_t chosen = 0;
  if (found.size() > 1) {
    QStringList entries;
    for (const Simulator& simulator : found) entries << simulator.name + u'\n' + simulator.folder;
    const int choice = dialogs_.ChooseOne(
        this, tr("Search for FSX"),
        tr("More than one simulator was found. Choose the one whose folder to add:"),
        entries);
    if (choice < 0 || std::size_t(choice) >= found.size()) return;
    chosen = std::size_t(choice);
  }
  const Simulator& simulator = found[chosen];
  const QString& folder = simulator.folder;
  if (folder.isEmpty() || !Storable(folder)) return;
  if (!HasFolder(folder)) folderList->addItem(folder);  // exactly as found: no delimiter is added
  // In the same step, the folders the simulator's own lists name, followed from now on; the
  // ticks of the simulator followed so far stay when it is chosen again.
  simulators::FollowedSimulator followed = simulatorFolders->Followed();
  if (followed.name != simulator.name || followed.folder != simulator.folder)
    followed = {simulator.name, simulator.folder, simulator.prefix, true, {}, {}};
  followed.include = true;
  simulatorFolders->Read(followed, Folders(), registry_);
}

void OptionsDialog::ChooseCallsignFile() {
  const QString chosen =
      dialogs_.OpenFileAt(QStringLiteral("OptionsFile"), this, QString(),
                          FolderPartOf(callsignFileEdit->text()),
                          tr("Airlines (airlines.cfg)"));
  if (chosen.isEmpty()) return;
  if (!QFileInfo(chosen).isFile()) return;  // the chosen file and its folder must exist
  if (!Storable(chosen)) return;
  callsignFileEdit->setText(chosen);
}

void OptionsDialog::FindCallsignFile() {
  // Without the simulator there is no folder to look in; a bare "airlines.cfg" would name a
  // file in whatever the current folder happens to be.
  const QString simulator = SimulatorFolder();
  const QString folder = FolderPartOf(simulator);
  if (folder.isEmpty()) {
    dialogs_.ShowMessage(this, QStringLiteral("AutoFind"),
                         tr("No airlines.cfg was found: no simulator was found to "
                                        "look in. ") +
                             SimulatorsSought(),
                         Dialogs::Icon::Information);
    return;
  }
  const QString file = ExistingFile(folder + QStringLiteral("airlines.cfg"));
  if (file.isEmpty()) {
    dialogs_.ShowMessage(
        this, QStringLiteral("AutoFind"),
        tr("No airlines.cfg was found in %1.").arg(QDir::toNativeSeparators(folder)),
        Dialogs::Icon::Information);
    return;
  }
  if (Storable(file)) callsignFileEdit->setText(file);
}

bool ShowOptions(ini::IniFile& settings, const QStringList& searchFolders, QWidget* window,
                 Dialogs& dialogs, const std::function<void(OptionsDialog&)>& run,
                 std::shared_ptr<const RegistrySnapshot> registry) {
  auto dialog = std::make_unique<OptionsDialog>(dialogs, window);
  dialog->SetRegistry(std::move(registry));
  dialog->folderList->clear();
  dialog->folderList->addItems(searchFolders);
  dialog->dumpCheck->setChecked(settings.ReadBool("Debug", "DumpDB", false));
  dialog->callsignFileEdit->setText(ReadSettingText(settings, "Global", "CSCallsign"));
  dialog->SetCanHold([&settings](const QString& value) { return SettingsCanHold(settings, value); });
  const simulators::FollowedSimulator followed = simulators::FollowedOf(settings);
  // Read on a worker: the dialog is there at once, its folder box fills in.
  if (!followed.folder.isEmpty())
    dialog->simulatorFolders->Read(followed, searchFolders, dialog->Registry());

  if (run) run(*dialog);
  else dialog->exec();

  if (dialog->Accepted()) {
    const bool dump = dialog->dumpCheck->isChecked();
    QStringList folders;
    for (int i = 0; i < dialog->folderList->count(); ++i) folders << dialog->folderList->item(i)->text();
    const QString callsignFile = dialog->callsignFileEdit->text();
    // A settings file that never named a simulator gains no keys for one.
    const bool simulatorChosen = dialog->simulatorFolders->HasSimulator();
    const simulators::FollowedSimulator chosen = dialog->simulatorFolders->Followed();
    dialog.reset();
    try {
      const text::Encoding encoding =
          SettingsEncodingFor(settings, QStringList(folders) << callsignFile);
      settings.WriteBool("Debug", "DumpDB", dump);
      settings.WriteInteger("Directories", "DirCount", int(folders.size()));
      for (int i = 0; i < folders.size(); ++i)
        WriteSettingText(settings, "Directories", "Dir" + std::to_string(i), folders[i], encoding);
      WriteSettingText(settings, "Global", "CSCallsign", callsignFile, encoding);
      if (simulatorChosen) simulators::WriteFollowed(settings, chosen);
    } catch (const std::exception& error) {
      // A refused write ends here, reported like any other; the reload would only rebuild
      // from a half-written file.
      dialogs.ShowMessage(window, QStringLiteral("Hangarbook"), QString::fromUtf8(error.what()),
                          Dialogs::Icon::Critical);
      return false;
    }
    return true;
  }
  return false;
}

OptionsCommand::OptionsCommand(CommandContext context, ini::IniFile& settings,
                               const Catalogue& catalogue, QObject* parent)
    : Command(std::move(context), parent), settings_(settings), catalogue_(catalogue) {
  action_ = new QAction(icons::Options(), tr("&Options..."), this);
  action_->setObjectName(QStringLiteral("actOptions"));
  Place(action_, {{Spot::ExtrasMenu, 10}, {Spot::MainToolBar, 20}});
  callsignList_ = new QAction(tr("Options..."), this);
  callsignList_->setObjectName(QStringLiteral("actCallsignOptions"));
  Place(callsignList_, {{Spot::CallsignMenu, 20}});
  for (QAction* a : {action_, callsignList_})
    connect(a, &QAction::triggered, this, [this] { Settled([this] { Show(); }); });
}

void OptionsCommand::Show() {
  Q_EMIT opening();
  if (ShowOptions(settings_, catalogue_.SearchFolders, window(), dialogs(), {}, catalogue_.Registry))
    Q_EMIT settingsChanged();
  Q_EMIT closed();
}

}  // namespace hb
