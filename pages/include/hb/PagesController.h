#pragma once
// The pages of the main window: the welcome page in the viewer "HTML", the detail page of the
// selected variation in "DetailView", its edit form, the new thumbnail and printing.
// The main window makes one controller with its two viewers and its MainContext, and routes
// DetailView's button clicks (objectClick) to DetailViewObjectClick, so it can hold them back
// while a build runs. The welcome viewer's link clicks (hotSpotClick) belong to the command
// dispatch.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "hb/ItemRef.h"
#include "hb/PageText.h"

class QPrinter;

namespace hb {

class HtmlView;
class MainContext;

class PagesController : public QObject {
  Q_OBJECT

 public:
  PagesController(MainContext& context, HtmlView* html, HtmlView* detailView,
                  QObject* parent = nullptr);
  ~PagesController() override;

  // Logs and reads a template; throws pages::ResourceError for a name that is no resource.
  QString LoadResourceText(const QString& name) { return pages::LoadResourceText(name); }
  // Logs "Assign Page to %s" with the viewer's objectName and shows html in it.
  void AssignPage(HtmlView* viewer, const QString& html);

  // What a viewer gets for a picture or style-sheet source (see pages::HtmlViewRequestFile).
  std::optional<QByteArray> HtmlViewRequestFile(const QString& source) const {
    return pages::HtmlViewRequestFile(source);
  }
  // The page DetailView shows when no aircraft is selected (also at start-up).
  void ShowNoSelectionPage();

  // The welcome page with its attention box; switches APages to the Home page.
  void ShowHomePage();
  // The detail page of the selected list item: mode 0 display, 1 edit form.
  void ShowAircraftPage(int mode);
  // The buttons of the detail page (and "OpenAircraftFolder" from the command dispatch).
  void DetailViewObjectClick(const QString& onclick);

  enum class SaveResult { NotConfirmed, NoSelection, FileMissing, Written, WriteRefused };
  // Asks, then writes every form field the user changed whose key the section holds, all in
  // one atomic rewrite of the file.
  SaveResult SaveAircraftEdits();

  // Print command: the print dialog, then DetailView on the chosen printer.
  void Print();
  // Prints DetailView on printer (no dialog); printFinished reports the end.
  void PrintTo(std::shared_ptr<QPrinter> printer);

  // Simulator folder for the welcome page's third check (FindSimulatorPath by default).
  std::function<QString()> simulatorPath;

 Q_SIGNALS:
  void printFinished(bool ok);

 private:
  struct EditState {
    bool active = false;
    TItemRef ref;
    QString file;
    QString section;
    std::vector<pages::FormField> fields;
  };
  void AssignNoSelectionPage();  // throws pages::ResourceError
  void ShowError(const QString& text);
  void SwitchToHomePage();

  MainContext& ctx_;
  HtmlView* html_;
  HtmlView* detail_;
  EditState edit_;
  bool busy_ = false;
};

// Draws the pages of a PDF onto printer, full page, one printed page per PDF page.
bool PrintPdfOnPrinter(const QByteArray& pdf, QPrinter& printer);

}  // namespace hb
