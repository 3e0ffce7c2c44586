#include "app/LinkRoutes.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include "common/Dialogs.h"
#include "text/TextHelpers.h"

namespace hb {
namespace {

bool Same(const QString& a, const char16_t* b) {
  return SameTrimmedText(a.toStdU16String(), b);
}

void ShowListAs(int style, CommandTarget& target) {
  target.ShowAll();
  target.SetListStyle(style);
  target.SetPageBook(1);
  target.SetNavPage(0);
}

}  // namespace

int TagOf(const QObject* sender) {
  return sender ? sender->property("tag").toInt() : 0;
}

void SetTag(QObject* control, int tag) { control->setProperty("tag", tag); }

void HandleMenu(int tag, CommandTarget& target, Dialogs& dialogs) {
  switch (tag) {
    case kTagExit: target.CloseMainWindow(); break;
    case kTagManual: OpenManual(target.ExeFolder()); break;
    case kTagPrint: target.PrintDetailView(); break;
    case kTagHome: target.ShowHomePage(); break;
    case kTagReload:
      if (dialogs.AskYesNo(target.Window(), QStringLiteral("Question"),
                           QStringLiteral("Do you really want to reload the database?")))
        target.InitializeApplication();
      break;
    case kTagAbout: target.ShowAbout(); break;
    case kTagList: target.SetListStyle(0); break;
    case kTagListImages: target.SetListStyle(1); break;
    case kTagGallery: target.SetListStyle(2); break;
    case kTagFind: target.FocusSearch(); break;
    case kTagOptions: target.ShowOptions(); break;
    case kTagCheckCatalogue: target.CheckCatalogue(); break;
    case kTagRemoveTexture: target.CreateArchive(1); break;
    case kTagBackupAircraft: target.CreateArchive(0); break;
    case kTagBackupTexture: target.CreateArchive(1); break;
    case kTagImportBackup: target.ImportBackup(); break;
    case kTagOpenFolder: target.DetailViewObjectClick(QStringLiteral("OpenAircraftFolder")); break;
    default: break;  // 1800 "Install Aircraft", the untagged entries: nothing
  }
}

void HTMLHotSpotClick(const QString& src, bool& handled, CommandTarget& target) {
  handled = true;
  if (Same(src, u"ShowAircraftList")) {
    ShowListAs(0, target);
  } else if (Same(src, u"ShowAircraftList:Thumb")) {
    ShowListAs(1, target);
  } else if (Same(src, u"ShowAircraftList:Gallerie")) {
    ShowListAs(2, target);
  } else if (Same(src, u"Callsigns")) {
    target.SetPageBook(2);
    target.SetNavPage(1);
  } else if (Same(src, u"OpenOptions")) {
    target.ShowOptions();
  } else if (Same(src, u"Manual")) {
    OpenManual(target.ExeFolder());
  } else if (Same(src, u"CheckCatalogue")) {
    target.CheckCatalogue();
  } else if (src.trimmed().startsWith(QLatin1StringView("Check"), Qt::CaseInsensitive)) {
    target.CheckReportLink(src.trimmed());  // the report page shares the welcome viewer
  }
}

void NavChange(int navPage, CommandTarget& target) {
  if (navPage == 0)
    target.SetPageBook(1);
  else if (navPage == 1)
    target.SetPageBook(2);
}

QString ManualPath(const QString& exeFolder) {
  return exeFolder + QStringLiteral("Hangarbook_Manual_1_5.pdf");
}

void OpenManual(const QString& exeFolder) {
  const QString path = ManualPath(exeFolder);
  // A missing manual would only make the desktop's opener complain; the command has no
  // visible effect instead.
  if (!QFileInfo(path).isFile()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace hb
