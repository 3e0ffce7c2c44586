#pragma once
// The pages of the main window: the welcome page in the welcome viewer, the detail page of the
// selected variation in the detail viewer, its edit form, the new thumbnail and printing.
// The main window makes one controller with its two viewers, the catalogue, the settings, its
// dialogs and a query for the list's selected item, connects thumbnailReplaced, and routes
// the detail viewer's button clicks (objectClick) to DetailViewObjectClick. The welcome viewer's
// link clicks (hotSpotClick) are routed by the window's link table.
//
// Nothing here waits in an event loop of its own: the form's values come with the button click,
// or through a callback when the page is about to be left (ConfirmLeave).
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/Command.h"
#include "common/ItemRef.h"
#include "pages/PageText.h"

class QAction;
class QPrinter;
class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
class PageView;
namespace undo {
class UndoStore;
}
namespace ini {
class IniFile;
}

class PagesController : public Command {
  Q_OBJECT

 public:
  // The context's window parents the questions and messages; its selection is the item the
  // detail page follows.
  PagesController(CommandContext context, Catalogue& catalogue, ini::IniFile& settings,
                  PageView* html, PageView* detailView, QObject* parent = nullptr);
  ~PagesController() override;

  // Logs and reads a template; throws pages::ResourceError for a name that is no resource.
  QString LoadResourceText(const QString& name) { return pages::LoadResourceText(name); }
  // Logs "Assign Page to %s" with the viewer's name (HTML, DetailView) and shows html in it.
  void AssignPage(PageView* viewer, const QString& html);

  // What a viewer gets for a picture or style-sheet source (see pages::HtmlViewRequestFile).
  std::optional<QByteArray> HtmlViewRequestFile(const QString& source) const {
    return pages::HtmlViewRequestFile(source);
  }
  // The page the detail viewer shows when no aircraft is selected (also at start-up).
  void ShowNoSelectionPage();

  // The welcome page with its attention box; asks for the Home page (homePageWanted).
  void ShowHomePage();
  // The page follows the list's selection: the detail page of the selected item; from an
  // edit form with changed fields only once the user has settled it; reselect puts the list's
  // selection back on the variation being edited when the user stays.
  void FollowSelection(const std::function<void(const NodeRef&)>& reselect);
  // True when the page shows what selected names: its detail page, or no variation at all.
  bool ShowsItem(const std::optional<NodeRef>& selected) const;
  // The list was refilled: a refill that left nothing selected shows the no-selection page, so
  // the viewer never goes on showing a variation whose buttons would then do nothing.
  void ListRefilled(bool selected);
  // A search changed the items shown: a variation selected again is shown (showSelected); one
  // the search hid leaves the no-selection page, an edited form asking first, and Cancel keeps
  // the form with its variation listed again (relist).
  void FollowSearch(const std::optional<NodeRef>& selected,
                    const std::function<void()>& showSelected, const std::function<void()>& relist);

  // The commands of the pages: Home, Print, and the list's Open Aircraft Folder.
  QAction* homeAction() const { return home_; }
  QAction* printAction() const { return print_; }
  QAction* openFolderAction() const { return openFolder_; }
  // The detail page of the selected list item: mode 0 display, 1 edit form.
  void ShowAircraftPage(int mode);
  // The buttons of the detail page (and "OpenAircraftFolder" of the list's command).
  // formLines: the form as it stood at the click (the viewer sends it with the click).
  void DetailViewObjectClick(const QString& onclick, const QStringList& formLines = {});

  enum class SaveResult { NotConfirmed, NoSelection, FileMissing, Written, WriteRefused };
  // Asks, then writes every form field the user changed whose key the section holds, all in
  // one atomic rewrite of the file. A value the file's encoding cannot hold refuses the save.
  SaveResult SaveAircraftEdits(const QStringList& formLines);

  // The variation whose detail page the detail viewer shows; nullopt for any other page.
  const std::optional<NodeRef>& ShownItem() const { return shown_; }
  // An edit form is shown.
  bool Editing() const { return edit_.active; }
  // Leaving the page shown: proceed runs at once unless an edit form is shown whose fields the
  // user changed; then the form's values are fetched, and the question Save / Discard / Cancel
  // decides: Save writes and proceeds once written, Discard drops the edits and proceeds,
  // Cancel (or a save that failed) keeps the form and runs stayed instead. A request made while
  // an earlier one waits for its answer is dropped.
  void ConfirmLeave(std::function<void()> proceed, std::function<void()> stayed = {});
  // Where Save and Change Thumbnail keep their undo steps (none: nothing kept).
  void SetUndoStore(std::shared_ptr<undo::UndoStore> store) { undoStore_ = std::move(store); }

  // Drops the edit form's state without asking (a quit signal).
  void DiscardEdits() { edit_ = {}; }

  // Print command: the print dialog, then the detail viewer on the chosen printer.
  void Print();
  // Prints the detail viewer on printer (no dialog); printFinished reports the end.
  void PrintTo(std::shared_ptr<QPrinter> printer);

  // Looks the simulator folder up again for the welcome page's third check, on a worker (the
  // registry files can be large), in the registry as the catalogue's build reads it. The
  // window asks once per catalogue build; a welcome page asked for before the first answer is
  // shown when it comes.
  void LookUpSimulator();
  // The look-up itself when set (by default the first simulator of the catalogue's Registry);
  // runs on a worker, so it must not touch this object. notes: lines for the log.
  std::function<QString(QStringList& notes)> simulatorPath;

 Q_SIGNALS:
  void printFinished(bool ok);
  // The Home page of the page book is to be shown.
  void homePageWanted();
  // A new thumbnail was taken for the list's picture imageIndex.
  void thumbnailReplaced(int imageIndex, const QImage& image);
  // Save or Change Thumbnail wrote a file (a step to undo was kept).
  void changeWritten();

 private:
  struct EditState {
    bool active = false;
    NodeRef ref;
    QString file;
    QString section;
    std::vector<pages::SectionEntry> entries;  // what the form was built from, values whole
    QString caption;                           // the variation's, for the undo step's name
  };
  void AssignNoSelectionPage();  // throws pages::ResourceError
  void AssignHomePage();
  void ShowError(const QString& text);
  // Writes the edit form's changes into the file it was built from; false when nothing could
  // be written (reported).
  bool WriteEdits(const QStringList& formLines, const QString& path);

  Catalogue& catalogue_;
  ini::IniFile& settings_;
  // The list's selected item: its record and caption; false when nothing is selected.
  bool SelectedItem(NodeRef& ref, QString& caption) const;
  PageView* html_;
  PageView* detail_;
  EditState edit_;
  std::shared_ptr<undo::UndoStore> undoStore_;
  std::optional<NodeRef> shown_;
  bool leaving_ = false;
  QAction* home_;
  QAction* print_;
  QAction* openFolder_;
  // The simulator look-up: the latest answer, and which request it answers.
  QString simulator_;
  bool simulatorKnown_ = false;  // chosen in Options, or one of the searched folders
  int lookupsAsked_ = 0;
  int lookupsAnswered_ = 0;
  bool homeWaits_ = false;  // a welcome page waits for the answer
};

}  // namespace hb
