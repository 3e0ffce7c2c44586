#include "options/PropertiesForm.h"

#include <QCheckBox>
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

#include "app/Catalogue.h"
#include "app/Dialogs.h"
#include "app/EventLog.h"
#include "options/SettingsText.h"
#include "options/SimulatorPath.h"
#include "files/files.h"
#include "ini/inifile.h"

namespace hb {
namespace {

bool EndsWithDelimiter(const QString& path) {
#ifdef Q_OS_WIN
  return path.endsWith(u'\\') || path.endsWith(u'/');
#else
  return path.endsWith(u'/');
#endif
}

QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  return button;
}

// A named group box laid out top to bottom; returns its layout.
QVBoxLayout* MakeGroup(QGroupBox*& group, const char* name, const QString& title, QWidget* parent) {
  group = new QGroupBox(title, parent);
  group->setObjectName(QLatin1String(name));
  return new QVBoxLayout(group);
}

// The file as spelled on disk: the simulator's files come from a case-insensitive platform.
QString ExistingFile(const QString& path) {
  const auto found = files::ResolveCaseInsensitive(QFile::encodeName(path).toStdString());
  if (!found || !files::IsFile(*found)) return {};
  return QFile::decodeName(QByteArray::fromStdString(*found));
}

}  // namespace

QString FolderPartOf(const QString& path) {
  qsizetype cut = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
  cut = std::max({cut, path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
#endif
  return cut < 0 ? QString() : path.left(cut + 1);
}

TfrmProperties::TfrmProperties(Dialogs& dialogs, QWidget* parent,
                               std::function<std::vector<Simulator>()> simulators)
    : QDialog(parent), dialogs_(dialogs), simulators_(std::move(simulators)) {
  if (!simulators_)
    simulators_ = [] {
      QStringList notes;
      std::vector<Simulator> found = FindSimulators(&notes);
      for (const QString& note : notes) WriteLogMessage(note);
      return found;
    };
  setObjectName(QStringLiteral("frmProperties"));
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // Page "General": folders and the callsign file.
  auto* general = new QWidget;
  general->setObjectName(QStringLiteral("TabSheet1"));
  auto* generalLayout = new QVBoxLayout(general);

  auto* dirsLayout = MakeGroup(GroupBox1, "GroupBox1", QStringLiteral("Directories"), general);
  Label2 = new QLabel(QStringLiteral("Directories"), GroupBox1);
  Label2->setObjectName(QStringLiteral("Label2"));
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  Label3 = new QLabel(
      QStringLiteral("Here you can add different directories where FSXHangarbook is searching "
                     "for Aircrafts and other Vehicles. "),
      GroupBox1);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setWordWrap(true);
  DirList = new QListWidget(GroupBox1);
  DirList->setObjectName(QStringLiteral("DirList"));
  DirList->setSelectionMode(QAbstractItemView::SingleSelection);
  Button3 = MakeButton("Button3", QStringLiteral("Add"), GroupBox1);
  Button4 = MakeButton("Button4", QStringLiteral("Delete"), GroupBox1);
  Button5 = MakeButton("Button5", QStringLiteral("Search for FSX"), GroupBox1);
  auto* dirButtons = new QVBoxLayout;
  dirButtons->addWidget(Button3);
  dirButtons->addWidget(Button4);
  dirButtons->addWidget(Button5);
  dirButtons->addStretch();
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(DirList, 1);
  dirRow->addLayout(dirButtons);
  dirsLayout->addWidget(Label2);
  dirsLayout->addWidget(Label3);
  dirsLayout->addLayout(dirRow);

  auto* callsignLayout =
      MakeGroup(GroupBox3, "GroupBox3", QStringLiteral("Callsign Options"), general);
  Label1 = new QLabel(QStringLiteral("Airliner File (airlines.cfg):"), GroupBox3);
  Label1->setObjectName(QStringLiteral("Label1"));
  txtCSFilename = new QLineEdit(GroupBox3);
  txtCSFilename->setObjectName(QStringLiteral("txtCSFilename"));
  txtCSFilename->setReadOnly(true);
  Label1->setBuddy(txtCSFilename);
  // A long path shows only in part; the whole of it is one hover away.
  connect(txtCSFilename, &QLineEdit::textChanged, txtCSFilename, &QLineEdit::setToolTip);
  Button6 = MakeButton("Button6", QStringLiteral("..."), GroupBox3);
  Button6->setFixedWidth(Button6->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  Button7 = MakeButton("Button7", QStringLiteral("AutoFind"), GroupBox3);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(txtCSFilename, 1);
  fileRow->addWidget(Button6);
  fileRow->addWidget(Button7);
  callsignLayout->addWidget(Label1);
  callsignLayout->addLayout(fileRow);

  generalLayout->addWidget(GroupBox1, 1);
  generalLayout->addWidget(GroupBox3);
  PageControl1->addTab(general, QStringLiteral("General"));

  // Page "Extended": debugging.
  auto* extended = new QWidget;
  extended->setObjectName(QStringLiteral("TabSheet2"));
  auto* extendedLayout = new QVBoxLayout(extended);
  auto* debugLayout =
      MakeGroup(GroupBox2, "GroupBox2", QStringLiteral("Debugging Options"), extended);
  cbDebugDumpDB = new QCheckBox(QStringLiteral("Dump database on application exit"), GroupBox2);
  cbDebugDumpDB->setObjectName(QStringLiteral("cbDebugDumpDB"));
  debugLayout->addWidget(cbDebugDumpDB);
  extendedLayout->addWidget(GroupBox2);
  extendedLayout->addStretch();
  PageControl1->addTab(extended, QStringLiteral("Extended"));

  Button1 = MakeButton("Button1", QStringLiteral("Ok"), this);
  Button1->setDefault(true);
  Button2 = MakeButton("Button2", QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, &TfrmProperties::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TfrmProperties::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TfrmProperties::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TfrmProperties::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TfrmProperties::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TfrmProperties::Button6Click);
  connect(Button7, &QPushButton::clicked, this, &TfrmProperties::Button7Click);

  // A fixed dialog frame.
  resize(520, 430);
  setFixedSize(size());
}

// The settings file keeps one value per line, so a name holding a line break (Linux allows one)
// cannot be stored, nor a character the file's encoding cannot hold; such a name is refused
// with a message instead of failing or being garbled when Ok writes it.
bool TfrmProperties::Storable(const QString& path) {
  QString why;
  if (path.contains(u'\r') || path.contains(u'\n'))
    why = QStringLiteral("its name holds a line break, which the settings file cannot keep.");
  else if (canHold_ && !canHold_(path))
    why = QStringLiteral("the settings file's encoding cannot hold its name.");
  else
    return true;
  dialogs_.ShowMessage(this, QStringLiteral("Options"),
                       QStringLiteral("\"%1\" cannot be used: %2").arg(path, why),
                       Dialogs::Icon::Warning);
  return false;
}

bool TfrmProperties::HasFolder(const QString& folder) const {
  for (int i = 0; i < DirList->count(); ++i)
    if (DirList->item(i)->text().compare(folder, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TfrmProperties::Button1Click() {
  accepted_ = true;
  accept();
}

void TfrmProperties::Button2Click() {
  accepted_ = false;
  reject();
}

QString BrowseForFolder(Dialogs& dialogs, QWidget* parent, const QString& title,
                        const QString& initialFolder) {
  return dialogs.ChooseFolder(parent, title, initialFolder);
}

void TfrmProperties::Button3Click() {
  QString folder = BrowseForFolder(dialogs_, this, QStringLiteral("Choose Directory:"), QString());
  // An empty answer is the cancelled browser; checking before the delimiter is added keeps
  // the file-system root "/" a folder one can choose.
  if (folder.isEmpty()) return;
  if (!EndsWithDelimiter(folder)) folder += u'/';
  if (HasFolder(folder) || !Storable(folder)) return;
  DirList->addItem(folder);
}

void TfrmProperties::Button4Click() {
  const QList<QListWidgetItem*> selected = DirList->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.first();
}

QString TfrmProperties::SimulatorFolder() const {
  const std::vector<Simulator> found = simulators_();
  return found.empty() ? QString() : found.front().folder;
}

void TfrmProperties::Button5Click() {
  const std::vector<Simulator> found = simulators_();
  if (found.empty()) return;
  QString folder = found.front().folder;
  if (found.size() > 1) {
    QStringList entries;
    for (const Simulator& simulator : found) entries << simulator.name + u'\n' + simulator.folder;
    const int chosen = dialogs_.ChooseOne(
        this, QStringLiteral("Search for FSX"),
        QStringLiteral("More than one simulator was found. Choose the one whose folder to add:"),
        entries);
    if (chosen < 0 || std::size_t(chosen) >= found.size()) return;
    folder = found[std::size_t(chosen)].folder;
  }
  if (folder.isEmpty() || HasFolder(folder) || !Storable(folder)) return;
  DirList->addItem(folder);  // exactly as found: no delimiter is added
}

void TfrmProperties::Button6Click() {
  const QString chosen =
      dialogs_.OpenFile(this, QString(), FolderPartOf(txtCSFilename->text()),
                        QStringLiteral("Airlines (airlines.cfg)"));
  if (chosen.isEmpty()) return;
  if (!QFileInfo(chosen).isFile()) return;  // the chosen file and its folder must exist
  if (!Storable(chosen)) return;
  txtCSFilename->setText(chosen);
}

void TfrmProperties::Button7Click() {
  // Without the simulator there is no folder to look in; a bare "airlines.cfg" would name a
  // file in whatever the current folder happens to be.
  const QString simulator = SimulatorFolder();
  if (simulator.isEmpty()) return;
  const QString folder = FolderPartOf(simulator);
  if (folder.isEmpty()) return;
  const QString file = ExistingFile(folder + QStringLiteral("airlines.cfg"));
  if (!file.isEmpty() && Storable(file)) txtCSFilename->setText(file);
}

bool ShowOptions(ini::IniFile& settings, const QStringList& searchFolders, QWidget* window,
                 Dialogs& dialogs, const std::function<void(TfrmProperties&)>& run) {
  auto dialog = std::make_unique<TfrmProperties>(dialogs, window);
  dialog->DirList->clear();
  dialog->DirList->addItems(searchFolders);
  dialog->cbDebugDumpDB->setChecked(settings.ReadBool("Debug", "DumpDB", false));
  dialog->txtCSFilename->setText(ReadSettingText(settings, "Global", "CSCallsign"));
  dialog->SetCanHold([&settings](const QString& value) { return SettingsCanHold(settings, value); });

  if (run) run(*dialog);
  else dialog->exec();

  if (dialog->Accepted()) {
    const bool dump = dialog->cbDebugDumpDB->isChecked();
    QStringList folders;
    for (int i = 0; i < dialog->DirList->count(); ++i) folders << dialog->DirList->item(i)->text();
    const QString callsignFile = dialog->txtCSFilename->text();
    dialog.reset();
    try {
      const text::Encoding encoding =
          SettingsEncodingFor(settings, QStringList(folders) << callsignFile);
      settings.WriteBool("Debug", "DumpDB", dump);
      settings.WriteInteger("Directories", "DirCount", int(folders.size()));
      for (int i = 0; i < folders.size(); ++i)
        WriteSettingText(settings, "Directories", "Dir" + std::to_string(i), folders[i], encoding);
      WriteSettingText(settings, "Global", "CSCallsign", callsignFile, encoding);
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

}  // namespace hb
