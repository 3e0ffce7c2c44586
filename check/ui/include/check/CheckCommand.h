#pragma once
// "Check Catalogue": takes a snapshot of the catalogue, runs the check on a worker thread
// (progress in the progress window), and hands the report page out through pageReady. The
// report page's links come back through Link(). Renumber asks first (old and new headers
// through the Dialogs seam), writes, then asks for a rebuild through rebuildRequested (as
// Reload does, without its question). Titles are never changed. After a finding's link, Back
// shows the report again where it was left: the command keeps that scroll position itself.
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "check/CatalogueCheck.h"
#include "common/Command.h"

template <typename T>
class QFutureWatcher;
class QAction;
class QTimer;
class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
class ProgressSink;
namespace undo {
class UndoStore;
}

class CheckCommand : public Command {
  Q_OBJECT

 public:
  // The context's window parents the questions and messages.
  CheckCommand(CommandContext context, Catalogue& catalogue, QObject* parent = nullptr);
  ~CheckCommand() override;

  // Starts the check; nothing when one runs or a build runs.
  void Start();
  bool Running() const { return running_; }
  // Waits for a running check (tests).
  void WaitForFinished();
  // A link of the report page; false when src is none of its links.
  bool Link(const QString& src);
  const std::optional<check::Report>& LastReport() const { return report_; }
  // Extras > Check Catalogue.
  QAction* action() const { return action_; }
  // Where Renumber keeps its undo steps (none: nothing kept).
  void SetUndoStore(std::shared_ptr<undo::UndoStore> store) { undoStore_ = std::move(store); }

  // Where the report page shown is scrolled to (the window asks its viewer).
  void SetReportPlace(std::function<QPoint()> place) { place_ = std::move(place); }
  // Back (Alt+Left, toolbar), enabled while CanGoBack; it settles an edited form first.
  QAction* backAction() const { return back_; }
  // A finding's link was followed, and its report still stands.
  bool CanGoBack() const { return left_ && report_.has_value(); }
  // The report again (pageReady), scrolled where the finding's link left it (scrollWanted).
  void Back();

 Q_SIGNALS:
  // The progress page, then the report page, for the welcome viewer.
  void pageReady(const QString& html);
  // A report link naming a variation: list and select it.
  void selectRequested(int sectionIndex, int variationIndex);
  void homeRequested();
  // After Back's pageReady: scroll the report to this position.
  void scrollWanted(const QPoint& scroll);

 private:
  void Finished();
  void SetLeft(bool left);
  void Renumber(int plan);
  void SaveCsv();

  Catalogue& catalogue_;
  void ShowProgress();

  std::shared_ptr<std::atomic<int>> progress_;
  int files_ = 0;
  std::shared_ptr<std::atomic<int>> thumbnailsMade_ = std::make_shared<std::atomic<int>>(0);
  int pendingThumbnails_ = 0;
  QFutureWatcher<check::Report>* watcher_;
  QTimer* poll_;
  QElapsedTimer clock_;
  bool running_ = false;
  std::optional<check::Report> report_;
  qint64 elapsed_ = 0;
  QString reportPage_;
  QAction* action_;
  QAction* back_;
  std::function<QPoint()> place_;
  bool left_ = false;  // the report was left through a finding's link
  QPoint leftAt_;      // and was scrolled there
  std::shared_ptr<undo::UndoStore> undoStore_;
};

}  // namespace hb
