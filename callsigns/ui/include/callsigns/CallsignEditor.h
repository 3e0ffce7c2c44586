#pragma once
// The callsign page's behaviour: the callsign list filled from the main window's
// callsign lines under 27 letter groups ("Other" first, then "A" to "Z"), in-place editing
// with the edit box, adding and removing entries, every change written to the file named
// by Global/CSCallsign. The main window creates one and routes its events here.
//
// Each list item stands for its own line of the file (the line number is the item's
// NodeRef::SectionIndex), so two lines that differ only in letter case are edited and
// removed each on its own.
#include <QObject>
#include <memory>

#include "callsigns/CallsignFile.h"
#include "common/Command.h"

class QAction;
class QLineEdit;
class QWidget;

namespace hb {

class Dialogs;
class GroupedListView;
namespace undo {
class UndoStore;
}
namespace ini {
class IniFile;
}

class CallsignEditor : public Command {
  Q_OBJECT
 public:
  // callsigns is the main window's list of lines, kept by it; the context's window parents
  // the messages.
  CallsignEditor(CommandContext context, ini::IniFile& settings, QStringList& callsigns,
                 GroupedListView* list, QLineEdit* edit, QObject* parent = nullptr);

  // The start-up step: Callsigns from the configured file (emptied when there is none), then
  // UpdateCallsignList.
  void LoadCallsigns();
  // Rebuilds the list from Callsigns.
  void UpdateCallsignList();

  // The line of the file behind the selected entry, -1 without a selection.
  int SelectedLine() const;

  // Where each write keeps its undo step (none: nothing kept).
  void SetUndoStore(std::shared_ptr<undo::UndoStore> store) { undoStore_ = std::move(store); }

 Q_SIGNALS:
  // The file was written (a step to undo was kept).
  void changeWritten();

 public Q_SLOTS:
  void ViewCallsignClick();
  void ViewCallsignDblClick();
  // A new entry "Unnamed<n>", edited at once; the selected entry removed.
  void AddCallsign();
  void RemoveCallsign();

 public:
  // The callsign list's commands: Modify (the default entry), Add Callsign, Remove Callsign.
  QAction* modifyAction() const { return modify_; }
  QAction* addAction() const { return add_; }
  QAction* removeAction() const { return remove_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EditKeyPress(QChar key);
  // The configured file when it exists, otherwise empty.
  QString CallsignFile() const;
  // Writes Callsigns as the step command names; a refused write is reported and the lines stay
  // for the next write.
  void WriteCallsigns(const QString& path, const QString& command);

  ini::IniFile& settings_;
  QStringList& callsigns_;
  GroupedListView* list_;
  QLineEdit* edit_;
  text::Encoding encoding_ = text::Encoding::Windows1252;
  bool asciiOnly_ = true;
  bool bom_ = false;
  bool releaseEndsDblClick_ = false;
  // The configured file when it exists but could not be read: it is never replaced, since
  // Callsigns does not hold its lines.
  QString unreadable_;
  std::shared_ptr<undo::UndoStore> undoStore_;
  int added_ = -1;  // the line Add Callsign made, until its first write
  QAction* modify_;
  QAction* add_;
  QAction* remove_;
};

}  // namespace hb
