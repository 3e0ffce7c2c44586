#include "check/CheckCommand.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QStyle>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "catalogue/Catalogue.h"
#include "check/CheckReportPage.h"
#include "common/Dialogs.h"
#include "undo/FileStep.h"
#include "common/EventLog.h"
#include "common/ProgressSink.h"
#include "files/files.h"
#include "text/TextHelpers.h"

namespace hb {
namespace {

bool Same(const QString& a, const char16_t* b) { return SameTrimmedText(a.toStdU16String(), b); }

// The number after "prefix:" in a link; -1 when the link is another one.
int LinkNumber(const QString& src, QLatin1StringView prefix) {
  const QString s = src.trimmed();
  if (!s.startsWith(prefix, Qt::CaseInsensitive)) return -1;
  bool ok = false;
  const int n = s.mid(prefix.size()).toInt(&ok);
  return ok && n >= 0 ? n : -1;
}

constexpr int kHeadersListed = 25;

}  // namespace

CheckCommand::CheckCommand(CommandContext context, Catalogue& catalogue, QObject* parent)
    : Command(std::move(context), parent),
      catalogue_(catalogue),
      watcher_(new QFutureWatcher<check::Report>(this)),
      poll_(new QTimer(this)) {
  action_ = new QAction(tr("&Check Catalogue"), this);
  action_->setObjectName(QStringLiteral("actCheckCatalogue"));
  connect(action_, &QAction::triggered, this, &CheckCommand::Start);
  Place(action_, {{Spot::ExtrasMenu, 20}});
  back_ = new QAction(QIcon::fromTheme(QStringLiteral("go-previous"),
                                       QApplication::style()->standardIcon(QStyle::SP_ArrowBack)),
                      QCoreApplication::translate("hb::CheckCommand", "&Back"), this);
  back_->setObjectName(QStringLiteral("actBack"));
  back_->setToolTip(QCoreApplication::translate("hb::CheckCommand", "Back to the check report"));
  back_->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
  back_->setEnabled(false);
  connect(back_, &QAction::triggered, this, [this] { Settled([this] { Back(); }); });
  Place(back_, {{Spot::MainToolBar, 10}}, [this] { return CanGoBack(); });
  connect(watcher_, &QFutureWatcher<check::Report>::finished, this, &CheckCommand::Finished);
  poll_->setInterval(100);
  connect(poll_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

CheckCommand::~CheckCommand() { watcher_->waitForFinished(); }

void CheckCommand::ShowProgress() {
  // Thumbnails still being made in the background come first: the check makes them itself.
  const int made = thumbnailsMade_->load();
  if (made < pendingThumbnails_) {
    progress().SetProgress(tr("Making thumbnails"), made, pendingThumbnails_);
  } else {
    progress().SetProgress(tr("Checking aircraft files"), progress_->load(), files_);
  }
}

void CheckCommand::Start() {
  if (running_) return;  // the window's gate refuses the command while a build runs
  WriteLog(u"Executing Check Catalogue");
  running_ = true;
  SetLeft(false);
  clock_.start();
  // The worker reads a copy: the catalogue may be rebuilt meanwhile.
  auto snapshot = std::make_shared<check::Snapshot>(check::TakeSnapshot(catalogue_));
  files_ = int(snapshot->files.size());
  progress_ = std::make_shared<std::atomic<int>>(0);
  thumbnailsMade_ = std::make_shared<std::atomic<int>>(0);
  pendingThumbnails_ = snapshot->pendingThumbnails;
  Q_EMIT pageReady(check::ProgressPage(0, files_));
  progress().ShowProgressWindow(tr("Checking the catalogue ..."));
  ShowProgress();
  poll_->start();
  const auto progress = progress_;
  const auto made = thumbnailsMade_;
  watcher_->setFuture(QtConcurrent::run(
      [snapshot, progress, made] { return check::Run(*snapshot, progress.get(), made.get()); }));
}

void CheckCommand::WaitForFinished() {
  if (!running_) return;
  watcher_->waitForFinished();
  Finished();
}

void CheckCommand::Finished() {
  if (!running_) return;
  running_ = false;
  poll_->stop();
  progress().HideProgressWindow();
  elapsed_ = clock_.elapsed();
  report_ = watcher_->result();
  WriteLog(u"Check Catalogue: %d findings in %d ms", {int(report_->findings.size()),
                                                        int(elapsed_)});
  reportPage_ = check::ReportPage(*report_, elapsed_);
  Q_EMIT pageReady(reportPage_);
  Q_EMIT finished();
}

void CheckCommand::SetLeft(bool left) {
  if (left_ == left) return;
  left_ = left;
  Q_EMIT commandsChanged();
}

void CheckCommand::Back() {
  if (!CanGoBack() || running_) return;
  WriteLog(u"Back to the check report");
  SetLeft(false);
  Q_EMIT pageReady(reportPage_);
  Q_EMIT scrollWanted(leftAt_);
}

bool CheckCommand::Link(const QString& src) {
  if (Same(src, u"CheckCatalogue")) {
    Start();
    return true;
  }
  if (Same(src, u"CheckHome")) {
    Q_EMIT homeRequested();
    return true;
  }
  const int select = LinkNumber(src, QLatin1StringView("CheckSelect:"));
  const int renumber = LinkNumber(src, QLatin1StringView("CheckRenumber:"));
  if (select < 0 && renumber < 0 && !Same(src, u"CheckSaveCsv")) return false;
  // The report's links wait while a build or a check runs; one that is gone does nothing.
  if (running_ || !report_) return true;
  if (Same(src, u"CheckSaveCsv")) {
    SaveCsv();
    return true;
  }
  if (select >= 0) {
    if (select < int(report_->findings.size())) {
      const check::Finding& f = report_->findings[std::size_t(select)];
      // The catalogue may have been rebuilt since the check: select only what still is there.
      const TreeNode* node = catalogue_.Variation(f.sectionIndex, f.variationIndex);
      if (node && QString::fromStdU16String(node->AttributeValue(u"FileName")) == f.file) {
        leftAt_ = place_ ? place_() : QPoint();
        SetLeft(true);
        Q_EMIT selectRequested(f.sectionIndex, f.variationIndex);
      }
    }
    return true;
  }
  if (renumber < int(report_->renumber.size())) Renumber(renumber);
  return true;
}

void CheckCommand::Renumber(int index) {
  const check::RenumberPlan& plan = report_->renumber[std::size_t(index)];
  QString text = tr("Renumber the [fltsim.N] sections of\n%1?\n\n").arg(plan.file);
  int listed = 0;
  for (const check::HeaderChange& c : plan.changes) {
    if (++listed > kHeadersListed) {
      text += QStringLiteral("... and %1 more\n").arg(int(plan.changes.size()) - kHeadersListed);
      break;
    }
    text += tr("line %1: %2  ->  %3\n")
                .arg(c.line)
                .arg(QString::fromStdString(c.oldHeader).trimmed(),
                     QString::fromStdString(c.newHeader).trimmed());
  }
  text += QCoreApplication::translate("hb::CheckCommand", "\nOnly these header lines change. Titles stay as they are. "
                         "The catalogue is reloaded afterwards.");
  if (!dialogs().AskYesNo(window(), QCoreApplication::translate("hb::CheckCommand", "Renumber"), text)) return;
  try {
    undo::FileStep step(undoStore_.get(),
                        QCoreApplication::translate("hb::CheckCommand", "Renumber of %1").arg(QFileInfo(plan.file).dir().dirName()));
    switch (check::Renumber(plan, &step)) {
      case check::RenumberResult::Written:
        WriteLog(u"Renumbered %s", {plan.file});
        Q_EMIT statusMessage(QCoreApplication::translate("hb::CheckCommand", "Renumbered the [fltsim.N] sections of %1")
                                 .arg(QDir::toNativeSeparators(plan.file)));
        report_.reset();  // its section numbers are stale now
        SetLeft(false);
        Q_EMIT rebuildRequested(Keep::ByContent);
        return;
      case check::RenumberResult::FileChanged:
        dialogs().ShowMessage(
            window(), QCoreApplication::translate("hb::CheckCommand", "Renumber"),
            QCoreApplication::translate("hb::CheckCommand", "%1 has changed since the check. Nothing was written; check the "
                           "catalogue again.")
                .arg(plan.file),
            Dialogs::Icon::Warning);
        return;
      case check::RenumberResult::Unreadable:
        dialogs().ShowMessage(window(), QCoreApplication::translate("hb::CheckCommand", "Renumber"),
                             QCoreApplication::translate("hb::CheckCommand", "%1 cannot be read.").arg(plan.file),
                             Dialogs::Icon::Warning);
        return;
    }
  } catch (const std::exception& e) {
    dialogs().ShowMessage(window(), QCoreApplication::translate("hb::CheckCommand", "Error"), QString::fromUtf8(e.what()),
                         Dialogs::Icon::Critical);
  }
}

void CheckCommand::SaveCsv() {
  const QString path =
      dialogs().SaveFileAt(QStringLiteral("CheckCsv"), window(), tr("Save as CSV"),
                          QDir::home().filePath(QStringLiteral("Hangarbook check.csv")),
                          QCoreApplication::translate("hb::CheckCommand", "CSV files (*.csv)"), QStringLiteral("csv"));
  if (path.isEmpty()) return;
  try {
    check::SaveCsv(*report_, path);
    WriteLog(u"Check report saved to %s", {path});
    Q_EMIT statusMessage(
        QCoreApplication::translate("hb::CheckCommand", "Check report written to %1").arg(QDir::toNativeSeparators(path)));
  } catch (const std::exception& e) {
    dialogs().ShowMessage(window(), QCoreApplication::translate("hb::CheckCommand", "Error"), QString::fromUtf8(e.what()),
                         Dialogs::Icon::Critical);
  }
}

}  // namespace hb
