#include "callsigns/CallsignEditor.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <exception>

#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "common/SettingsText.h"
#include "files/files.h"
#include "text/TextHelpers.h"
#include "undo/FileStep.h"
#include "common/ListViewUtils.h"

namespace hb {

CallsignEditor::CallsignEditor(CommandContext context, ini::IniFile& settings,
                               QStringList& callsigns, GroupedListView* list, QLineEdit* edit,
                               QObject* parent)
    : Command(std::move(context), parent),
      settings_(settings),
      callsigns_(callsigns),
      list_(list),
      edit_(edit) {
  list_->SetColumns({ListColumn{tr("Airline Name / Callsign"), 300, false}});
  list_->SetViewStyle(GroupedListView::ViewStyle::Report);
  edit_->hide();
  edit_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  connect(list_, &GroupedListView::listClicked, this, &CallsignEditor::ViewCallsignClick);
  connect(list_, &GroupedListView::listDoubleClicked, this, [this] {
    // The release of the second click still comes as a click; it ends this double click and
    // must not close the editor it opened. The next press forgets this (a platform may send
    // no release at all).
    releaseEndsDblClick_ = true;
    ViewCallsignDblClick();
  });
  modify_ = new QAction(tr("Modify"), this);
  modify_->setObjectName(QStringLiteral("actCallsignModify"));
  QFont bold = modify_->font();
  bold.setBold(true);
  modify_->setFont(bold);
  connect(modify_, &QAction::triggered, this, &CallsignEditor::ViewCallsignDblClick);
  add_ = new QAction(tr("Add Callsign"), this);
  add_->setObjectName(QStringLiteral("actAddCallsign"));
  connect(add_, &QAction::triggered, this, &CallsignEditor::AddCallsign);
  remove_ = new QAction(tr("Remove Callsign"), this);
  remove_->setObjectName(QStringLiteral("actRemoveCallsign"));
  connect(remove_, &QAction::triggered, this, &CallsignEditor::RemoveCallsign);
  connect(this, &CallsignEditor::changeWritten, this, &Command::commandsChanged);
  // The callsign file is no part of the catalogue: its commands never wait for a build.
  int position = 10;
  for (QAction* a : {modify_, add_, remove_}) {
    Entry& e = Place(a, {{Spot::CallsignMenu, position++}});
    e.duringBuild = true;
    e.waits = false;
  }
}

QString CallsignEditor::CallsignFile() const {
  const QString path = ReadSettingText(settings_, "Global", "CSCallsign");
  if (path.isEmpty() || !files::IsFile(QFile::encodeName(path).toStdString())) return {};
  return path;
}

void CallsignEditor::LoadCallsigns() {
  edit_->hide();  // the entry it was open over is gone with the old list
  QStringList& lines = callsigns_;
  callsigns::CallsignText loaded;
  const QString path = CallsignFile();
  unreadable_.clear();
  if (!path.isEmpty()) {
    const callsigns::Load result = callsigns::LoadFile(path, loaded);
    if (result != callsigns::Load::Read) unreadable_ = path;
    if (result == callsigns::Load::TooLarge)
      WriteLog(u"Callsign file %s is larger than %d MB and was not read.",
               {path, int(callsigns::kMaxFileSize >> 20)});
  }
  lines = loaded.lines;
  added_ = -1;
  encoding_ = loaded.encoding;
  asciiOnly_ = loaded.asciiOnly;
  bom_ = loaded.bom;
  UpdateCallsignList();
}

void CallsignEditor::UpdateCallsignList() {
  WriteLog(u"Updating Callsign list.");
  const QStringList& lines = callsigns_;
  GroupedListModel* model = list_->ListModel();
  list_->BeginUpdate();
  model->ClearItems();
  RemoveAllGroups(list_);
  AddGroup(list_, QStringLiteral("Other"), callsigns::kOtherGroup);
  for (int k = 1; k <= 26; ++k) AddGroup(list_, QString(QChar(u'A' + k - 1)), k);
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (IsBlank(line.toStdU16String())) continue;
    const int item = model->AddItem(line);
    model->SetItemRef(item, NewItemRef(i, -1, -1));
    MoveItemToGroup(list_, callsigns::GroupOf(line), item);
  }
  list_->EndUpdate();
  EnableGroupView(list_, true);
}

int CallsignEditor::SelectedLine() const {
  const int item = list_->SelectedItem();
  if (item < 0) return -1;
  const int line = list_->ListModel()->ItemRef(item).SectionIndex;
  return line >= 0 && line < callsigns_.size() ? line : -1;
}

void CallsignEditor::ViewCallsignClick() {
  if (releaseEndsDblClick_) {
    releaseEndsDblClick_ = false;
    return;
  }
  edit_->hide();
}

void CallsignEditor::ViewCallsignDblClick() {
  const int item = list_->SelectedItem();
  if (item < 0) return;
  edit_->setText(list_->ListModel()->Caption(item));
  PlaceEditor(0, edit_, list_);
}

void CallsignEditor::EditKeyPress(QChar key) {
  if (key != QChar(13)) return;
  const int line = SelectedLine();
  if (line < 0) return;
  edit_->hide();
  const QString path = CallsignFile();
  if (path.isEmpty()) return;  // no file: what was typed is dropped
  const QString command = line == added_
                              ? tr("Add Callsign %1").arg(edit_->text())
                              : tr("Edit Callsign %1").arg(callsigns_[line]);
  callsigns_[line] = edit_->text();
  WriteCallsigns(path, command);
  UpdateCallsignList();
  list_->setFocus();
}

void CallsignEditor::AddCallsign() {
  const QString path = CallsignFile();
  if (path.isEmpty()) return;
  QStringList& lines = callsigns_;
  // Numbered by the lines so far, blank ones included; written with the next write.
  const QString text = QStringLiteral("Unnamed%1").arg(lines.size());
  const int line = int(lines.size());
  lines << text;
  added_ = line;
  GroupedListModel* model = list_->ListModel();
  const int item = model->AddItem(text);
  model->SetItemRef(item, NewItemRef(line, -1, -1));
  MoveItemToGroup(list_, callsigns::GroupOf(text), item);
  list_->SelectItem(item);
  ViewCallsignDblClick();
}

void CallsignEditor::RemoveCallsign() {
  const QString path = CallsignFile();
  if (path.isEmpty()) return;
  QStringList& lines = callsigns_;
  const int line = SelectedLine();
  if (line < 0) return;
  edit_->hide();
  const QString command = tr("Remove Callsign %1").arg(lines[line]);
  lines.removeAt(line);
  if (added_ == line) added_ = -1;
  else if (added_ > line) --added_;
  UpdateCallsignList();
  WriteCallsigns(path, command);
}

void CallsignEditor::WriteCallsigns(const QString& path, const QString& command) {
  try {
    if (path == unreadable_)
      throw files::WriteError(QFile::encodeName(path).toStdString(),
                              "the file cannot be read, so it is not replaced");
    undo::FileStep step(undoStore_.get(), command);
    callsigns::WriteFile(path, callsigns_, encoding_, asciiOnly_, bom_, &step);
    added_ = -1;
    Q_EMIT changeWritten();
  } catch (const std::exception& error) {
    dialogs().ShowMessage(window(), QStringLiteral("Hangarbook"), QString::fromUtf8(error.what()),
                         Dialogs::Icon::Critical);
  }
}

bool CallsignEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress)
    releaseEndsDblClick_ = false;
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      EditKeyPress(QChar(13));
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace hb
