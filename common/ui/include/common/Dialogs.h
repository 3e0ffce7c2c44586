#pragma once
// Every modal question, message and file chooser goes through this seam, so tests can
// preset the next answers and never block on a modal window.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

class QMessageBox;
class QWidget;
class QPrinter;

namespace hb {

// Where the file dialogs of each command last were, kept between runs by the window (in the
// settings). Places are short names: "Downloads", "Backup", ...
class FolderStore {
 public:
  virtual ~FolderStore() = default;
  virtual QString Folder(const QString& place) const = 0;
  virtual void Keep(const QString& place, const QString& folder) = 0;
};

class Dialogs {
 public:
  enum class Icon { Information, Question, Warning, Critical };
  enum class Choice { Save, Discard, Cancel };
  virtual ~Dialogs() = default;

  // Yes/No question; true only for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
  // Save / Discard / Cancel question (Escape cancels).
  virtual Choice AskSaveDiscardCancel(QWidget* parent, const QString& title,
                                      const QString& text) = 0;
  virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                           Icon icon) = 0;
  // Empty result = cancelled.
  virtual QString OpenFile(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) = 0;
  // Several files to open at once (empty = cancelled); by default one, through OpenFile.
  virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter) {
    const QString one = OpenFile(parent, title, folder, filter);
    return one.isEmpty() ? QStringList() : QStringList{one};
  }
  // A picture to open, with a preview of the selected file; by default a plain OpenFile.
  virtual QString OpenPicture(QWidget* parent, const QString& title, const QString& folder,
                              const QString& filter) {
    return OpenFile(parent, title, folder, filter);
  }
  virtual QString SaveFile(QWidget* parent, const QString& title, const QString& presetPath,
                           const QString& filter, const QString& defaultSuffix) = 0;
  virtual QString ChooseFolder(QWidget* parent, const QString& title,
                               const QString& initialFolder) = 0;
  // Shows the print dialog for printer; false when cancelled.
  virtual bool Print(QWidget* parent, QPrinter* printer) = 0;
  // One entry picked from a list (an entry may span lines); its index, or -1 when cancelled.
  virtual int ChooseOne(QWidget* parent, const QString& title, const QString& text,
                        const QStringList& items) = 0;
  // What a command did, with a button that undoes it; true when that button was chosen.
  virtual bool ShowDone(QWidget* parent, const QString& title, const QString& text,
                        const QString& undoCaption) {
    ShowMessage(parent, title, text, Icon::Information);
    return false;
  }

  // The file choosers of a command that returns to its folder: each starts in the folder last
  // chosen at place when that still exists, otherwise where the command says; a choice then
  // becomes the place's folder (a chosen file's folder, a chosen folder itself). Kept for the
  // run, and between runs when a store is set (not owned; null for none).
  void SetFolderStore(FolderStore* store) { store_ = store; }
  FolderStore* Store() const { return store_; }
  QString OpenFileAt(const QString& place, QWidget* parent, const QString& title,
                     const QString& folder, const QString& filter);
  QStringList OpenFilesAt(const QString& place, QWidget* parent, const QString& title,
                          const QString& folder, const QString& filter);
  QString OpenPictureAt(const QString& place, QWidget* parent, const QString& title,
                        const QString& folder, const QString& filter);
  // The preset's file name in the place's folder.
  QString SaveFileAt(const QString& place, QWidget* parent, const QString& title,
                     const QString& presetPath, const QString& filter,
                     const QString& defaultSuffix);
  QString ChooseFolderAt(const QString& place, QWidget* parent, const QString& title,
                         const QString& initialFolder);
  // The place's folder when it still is one; empty otherwise.
  QString KeptFolder(const QString& place) const;

 private:
  void KeepFolder(const QString& place, const QString& folder);

  FolderStore* store_ = nullptr;
  std::map<QString, QString> kept_;  // this run's, also without a store
};

// The real dialogs (QMessageBox, QFileDialog, QPrintDialog).
Dialogs& QtDialogs();
// The Save / Discard / Cancel box of QtDialogs, not yet shown.
std::unique_ptr<QMessageBox> MakeSaveDiscardCancelBox(QWidget* parent, const QString& title,
                                                      const QString& text);

// Scripted answers for tests. Each call pops the next answer of its kind; with none queued a
// question is answered No (the three-way one Cancel) and a chooser is cancelled. Every call is
// recorded.
class ScriptedDialogs : public Dialogs {
 public:
  struct Call {
    // "AskYesNo", "AskSaveDiscardCancel", "ShowMessage", "OpenFile", "OpenFiles", "SaveFile",
    // "ChooseFolder", "Print", "ChooseOne", "ShowDone"
    QString kind;
    QString title;
    QString text;   // message text, preset path or initial folder
  };
  std::deque<bool> yesNo;
  std::deque<Choice> saveDiscard;
  std::deque<QString> files;    // answers of OpenFile, SaveFile and ChooseFolder, in call order
  std::deque<QStringList> fileLists;  // answers of OpenFiles; none queued = one of `files`
  std::deque<bool> print;
  std::deque<int> choices;               // answers of ChooseOne; none queued = cancelled
  std::deque<bool> undoNow;              // answers of ShowDone; none queued = not undone
  std::vector<QStringList> choiceLists;  // the entries each ChooseOne offered
  std::vector<Call> calls;

  bool AskYesNo(QWidget*, const QString& title, const QString& text) override;
  Choice AskSaveDiscardCancel(QWidget*, const QString& title, const QString& text) override;
  void ShowMessage(QWidget*, const QString& title, const QString& text, Icon) override;
  QString OpenFile(QWidget*, const QString& title, const QString& folder,
                   const QString& filter) override;
  QStringList OpenFiles(QWidget*, const QString& title, const QString& folder,
                        const QString& filter) override;
  QString SaveFile(QWidget*, const QString& title, const QString& presetPath,
                   const QString& filter, const QString& defaultSuffix) override;
  QString ChooseFolder(QWidget*, const QString& title, const QString& initialFolder) override;
  bool Print(QWidget*, QPrinter*) override;
  int ChooseOne(QWidget*, const QString& title, const QString& text,
                const QStringList& items) override;
  bool ShowDone(QWidget*, const QString& title, const QString& text,
                const QString& undoCaption) override;
};

}  // namespace hb
