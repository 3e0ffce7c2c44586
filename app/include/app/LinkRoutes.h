#pragma once
// One handler for every menu entry, toolbar button and the list's double click, chosen by the
// sender's numeric tag; one for the welcome page's links, chosen by the link's target text;
// one that keeps the page book in step with the navigation pane.
#include <QString>

class QObject;
class QWidget;

namespace hb {

class Dialogs;

// What the commands act on; the main window implements it.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  virtual QWidget* Window() = 0;
  virtual void CloseMainWindow() = 0;
  virtual QString ExeFolder() const = 0;  // with trailing '/'
  virtual void PrintDetailView() = 0;
  virtual void ShowHomePage() = 0;
  virtual void InitializeApplication() = 0;
  virtual void ShowAbout() = 0;
  virtual void ShowAll() = 0;
  virtual void SetListStyle(int style) = 0;
  virtual void ShowOptions() = 0;
  virtual void CreateArchive(int mode) = 0;
  virtual void ImportBackup() {}
  virtual void DetailViewObjectClick(const QString& onClick) = 0;
  virtual void SetPageBook(int page) = 0;  // APages
  virtual void SetNavPage(int page) = 0;   // Nav
  // Commands added later; by default they do nothing.
  virtual void FocusSearch() {}                        // the list's search box
  virtual void CheckCatalogue() {}                     // runs Check Catalogue
  virtual bool CheckReportLink(const QString& src) { return false; }  // its report's links
};

// Tags of the commands.
enum CommandTag : int {
  kTagExit = 1,
  kTagManual = 9,
  kTagPrint = 151,
  kTagHome = 400,
  kTagReload = 401,
  kTagAbout = 500,
  kTagList = 520,
  kTagListImages = 521,
  kTagGallery = 522,
  kTagFind = 530,  // Ctrl+F: the search box of the list
  kTagOptions = 1000,
  kTagCheckCatalogue = 1100,  // Extras > Check Catalogue
  kTagInstallAircraft = 1800,
  kTagRemoveTexture = 1820,
  kTagBackupAircraft = 1830,
  kTagBackupTexture = 1831,
  kTagImportBackup = 1840,
  kTagOpenFolder = 3400,
};

// The tag a control carries (its "tag" property); 0 when it has none.
int TagOf(const QObject* sender);
void SetTag(QObject* control, int tag);

// dialogs asks Reload's question.
void HandleMenu(int tag, CommandTarget& target, Dialogs& dialogs);
inline void HandleMenu(const QObject* sender, CommandTarget& target, Dialogs& dialogs) {
  HandleMenu(TagOf(sender), target, dialogs);
}
// Handled is always set: the viewer never follows a welcome-page link by itself.
void HTMLHotSpotClick(const QString& src, bool& handled, CommandTarget& target);
void NavChange(int navPage, CommandTarget& target);

// The manual beside the executable, opened by the desktop's handler; nothing is shown when
// it is missing or nothing can open it.
QString ManualPath(const QString& exeFolder);
void OpenManual(const QString& exeFolder);

}  // namespace hb
