#pragma once
// "Check Catalogue": takes a snapshot of the catalogue, runs the check on a worker thread
// (progress in the progress window), and shows the report page through showPage. The report
// page's links come back through Link(). Renumber asks first (old and new headers through the
// Dialogs seam), writes, then rebuilds the catalogue through rebuild (as Reload does, without
// its question). Titles are never changed.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "hb/CatalogueCheck.h"

template <typename T>
class QFutureWatcher;
class QTimer;

namespace hb {

class MainContext;

class CheckCommand : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void(const QString& html)> showPage;  // in the welcome viewer
    std::function<void(int sectionIndex, int variationIndex)> select;
    std::function<void()> rebuild;
    std::function<void()> home;
  };
  CheckCommand(MainContext& context, Hooks hooks, QObject* parent = nullptr);
  ~CheckCommand() override;

  // Starts the check; nothing when one runs or a build runs.
  void Start();
  bool Running() const { return running_; }
  // Waits for a running check (tests).
  void WaitForFinished();
  // A link of the report page; false when src is none of its links.
  bool Link(const QString& src);
  const std::optional<check::Report>& LastReport() const { return report_; }

 Q_SIGNALS:
  void finished();

 private:
  void Finished();
  void Renumber(int plan);
  void SaveCsv();

  MainContext& ctx_;
  Hooks hooks_;
  std::shared_ptr<std::atomic<int>> progress_;
  int files_ = 0;
  QFutureWatcher<check::Report>* watcher_;
  QTimer* poll_;
  QElapsedTimer clock_;
  bool running_ = false;
  std::optional<check::Report> report_;
  qint64 elapsed_ = 0;
};

}  // namespace hb
