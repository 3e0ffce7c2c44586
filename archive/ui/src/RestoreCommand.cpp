#include "archive/RestoreCommand.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "aircraftcfg/Paths.h"
#include "aircraftcfg/Vocabulary.h"
#include "archive/BackupCommand.h"
#include "archive/svt.h"
#include "archive/svt_reader.h"
#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/ProgressSink.h"
#include "files/files.h"
#include "text/inifile.h"
#include "ui_RestoreDialog.h"
#include "undo/FileStep.h"
#include "undo/UndoStore.h"

namespace hb {
namespace {

QString Title() { return QCoreApplication::translate("hb::RestoreCommand", "Import Backup"); }
std::function<void(svtread::ExtractOptions&)> g_adjustForTesting;

void Message(Dialogs& dialogs, QWidget* window, const QString& text,
             Dialogs::Icon icon = Dialogs::Icon::Critical) {
  dialogs.ShowMessage(window, Title(), text, icon);
}

QString Shown(const std::string& text) {
  return QString::fromUtf8(svtread::Printable(text).c_str());
}

// The variation titles an aircraft.cfg names, in section order, trimmed.
std::multiset<std::string> Titles(const ini::IniFile& ini) {
  std::multiset<std::string> titles;
  for (int n = 0; n < 10000; ++n) {
    const std::string section = aircraftcfg::FltsimSection(n);
    if (!ini.SectionExists(section)) break;
    titles.insert(aircraftcfg::TrimBlanks(ini.ReadString(section, "title", "")));
  }
  return titles;
}

std::string OnDisk(const std::string& path) {
  if (files::IsFile(path)) return path;
  if (auto found = files::ResolveCaseInsensitive(path)) return *found;
  return path;
}

QString FormatSize(std::uint64_t bytes) {
  return QCoreApplication::translate("hb::RestoreCommand", "%1 bytes (%2)")
      .arg(QLocale::c().toString(static_cast<qulonglong>(bytes)),
           QLocale::c().formattedDataSize(static_cast<qint64>(bytes)));
}

// The member named aircraft.cfg at the top of a whole-aircraft archive, inflated; a
// Prepar3D aircraft's sim.cfg where the archive holds no aircraft.cfg.
std::optional<std::string> ArchiveCfg(svtread::Reader& reader,
                                      const std::vector<svtread::MemberInfo>& members,
                                      const std::atomic<bool>* cancel) {
  for (const QString& wanted : {QStringLiteral("aircraft.cfg"), QStringLiteral("sim.cfg")}) {
    for (const auto& m : members) {
      if (!m.folder.empty()) continue;
      if (QString::fromLatin1(m.name.c_str()).compare(wanted, Qt::CaseInsensitive) != 0)
        continue;
      std::string bytes;
      reader.Inflate(
          m, [&](const char* p, std::size_t n) { bytes.append(p, n); }, files::kReadLimit,
          cancel);
      return bytes;
    }
  }
  return std::nullopt;
}

}  // namespace

RestoreDialog::RestoreDialog(QWidget* parent) : QDialog(parent), ui_(new Ui::RestoreDialog) {
  ui_->setupUi(this);
  setWindowTitle(Title());
  archiveLabel = ui_->archiveLabel;
  modeLabel = ui_->modeLabel;
  filesLabel = ui_->filesLabel;
  sizeLabel = ui_->sizeLabel;
  targetLabel = ui_->targetLabel;
  replacedLabel = ui_->replacedLabel;
  replacedList = ui_->replacedList;
  // A button of its own text first, then the standard Cancel, which is the default.
  restoreButton = ui_->buttons->addButton(tr("Restore"), QDialogButtonBox::AcceptRole);
  restoreButton->setObjectName(QStringLiteral("restoreButton"));
  cancelButton = ui_->buttons->addButton(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setDefault(true);
}

RestoreDialog::~RestoreDialog() = default;

QStringList RestoreCandidates(const Catalogue& catalogue, int mode, const std::string& cfgBytes,
                              const QString& archiveName) {
  QStringList out;
  const NodeTree& root = catalogue.Database;
  if (mode == 0) {
    QTemporaryFile tmp;
    if (!tmp.open()) return out;
    tmp.write(cfgBytes.data(), static_cast<qint64>(cfgBytes.size()));
    tmp.flush();
    const auto wanted = Titles(ini::IniFile(QFile::encodeName(tmp.fileName()).toStdString()));
    std::set<std::u16string> seen;
    for (int s = 0; s < root.ChildCount(); ++s) {
      const TreeNode* aircraft = root.Child(s);
      for (int v = 0; v < aircraft->ChildCount(); ++v) {
        const std::u16string name = aircraft->Child(v)->AttributeValue(u"FileName");
        if (!seen.insert(name).second) continue;
        const std::string cfg =
            OnDisk(QFile::encodeName(QString::fromStdU16String(name)).toStdString());
        if (!files::IsFile(cfg)) continue;
        if (Titles(ini::IniFile(cfg)) == wanted)
          out << QFile::decodeName(files::FolderPart(cfg).c_str());
      }
    }
    return out;
  }
  const TSVTCreateArchive create = svt::Library().createArchive;
  if (!create) return out;
  for (int s = 0; s < root.ChildCount(); ++s) {
    const TreeNode* aircraft = root.Child(s);
    for (int v = 0; v < aircraft->ChildCount(); ++v) {
      const TreeNode* variation = aircraft->Child(v);
      bool ok = false;
      const int id =
          QString::fromStdU16String(variation->AttributeValue(u"TextureId")).toInt(&ok, 10);
      if (!ok) continue;
      const std::string cfg = OnDisk(
          QFile::encodeName(QString::fromStdU16String(variation->AttributeValue(u"FileName")))
              .toStdString());
      const char* proposed = nullptr;
      if (create(cfg.c_str(), &proposed, 1, id, 1) != SVT_OK || !proposed) continue;
      if (QFile::decodeName(proposed) != archiveName) continue;
      // Named as the catalogue names it; a value that names no folder of the aircraft's own
      // offers none.
      const std::string texture = aircraftcfg::NativePath(variation->AttributeText(u"texture"));
      const std::string name = aircraftcfg::TextureFolderName(texture);
      if (!aircraftcfg::IsOwnFolderName(name)) continue;
      const std::string folder = aircraftcfg::FindTextureFolder(files::FolderPart(cfg), texture)
                                     .value_or(files::FolderPart(cfg) + name);
      const QString candidate = aircraftcfg::FromNativePath(folder) + u'/';
      if (!out.contains(candidate)) out << candidate;
    }
  }
  return out;
}

// One import from the chosen file on; shared with the worker, which fills in each step's
// result for the next step on the UI thread.
struct RestoreCommand::Run {
  std::function<int(RestoreDialog&)> confirm;
  QString chosen, shownArchive, target;
  std::string archive, dest;
  svtread::ExtractOptions options;
  std::atomic<bool> cancel{false};
  std::unique_ptr<svtread::FileSource> src;
  int mode = 0;
  std::vector<svtread::MemberInfo> members;
  std::string cfgBytes;
  svtread::ExtractPlan plan;
  std::vector<bool> same;  // per planned member: the file there holds its bytes already
  int written = 0;
  std::shared_ptr<undo::UndoStore> undoStore;  // null: the restore keeps no undo step
  QString message;  // the step's verdict to show; empty: go on
  Dialogs::Icon icon = Dialogs::Icon::Critical;
  bool stop = false;  // the command ends after this step (message or not)
};

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

QString Figure(std::uint64_t bytes) {
  return QCoreApplication::translate("hb::RestoreCommand", "%1 bytes").arg(static_cast<qulonglong>(bytes));
}

// Step 1 on the worker: the records (every length checked against the file), what the names say
// without a target, and the archive's own aircraft.cfg.
void ReadRecords(RestoreCommand::Run& r);

}  // namespace

RestoreCommand::RestoreCommand(CommandContext context, const Catalogue& catalogue,
                               const ArchiveLibrary& library, QObject* parent)
    : Command(std::move(context), parent), catalogue_(catalogue), library_(library) {
  action_ = new QAction(tr("&Import Backup"), this);
  action_->setObjectName(QStringLiteral("actImportBackup"));
  connect(action_, &QAction::triggered, this, [this] { Import(); });
  Place(action_, {{Spot::FileMenu, 22}, {Spot::ListMenu, 22}});
}

bool RestoreCommand::Busy() const { return library_.Busy(); }

RestoreCommand::~RestoreCommand() {
  if (run_) run_->cancel = true;
  if (worker_.joinable()) worker_.join();
  if (run_) {
    progress().SetProgressCancel({});
    progress().HideProgressWindow();
  }
}

void RestoreCommand::Import(const std::function<int(RestoreDialog&)>& run) {
  struct Done {
    RestoreCommand* self;
    bool pending = false;  // a worker step ends the command later
    ~Done() {
      if (!pending) Q_EMIT self->finished();
    }
  } done{this};
  // The library is not reentrant (the candidates ask it), and one import runs at a time.
  if (library_.Busy() || run_) return;
  const QString chosen =
      dialogs().OpenFileAt(QStringLiteral("ImportBackup"), window(), Title(), QString(),
                          tr("Skyvaults (*.svt)"));
  if (chosen.isEmpty()) return;
  auto r = std::make_shared<Run>();
  r->confirm = run;
  r->chosen = chosen;
  r->archive = QFile::encodeName(chosen).toStdString();
  r->shownArchive = QDir::toNativeSeparators(chosen);
  r->options.force = true;
  r->options.allOrNothing = true;
  if (g_adjustForTesting) g_adjustForTesting(r->options);
  r->options.cancel = &r->cancel;
  run_ = r;
  done.pending = true;
  ShowBusy(tr("Reading Skyvault. Please wait..."));
  OnWorker(ReadRecords, &RestoreCommand::Read);
}

void RestoreCommand::ShowBusy(const QString& headline) {
  progress().ShowProgressWindow(headline);
  progress().SetProgress(QString(), 0, 1);
  const std::shared_ptr<Run> r = run_;
  progress().SetProgressCancel([r] { r->cancel = true; });
}

void RestoreCommand::OnWorker(std::function<void(Run&)> work, void (RestoreCommand::*step)()) {
  if (worker_.joinable()) worker_.join();
  const std::shared_ptr<Run> r = run_;
  worker_ = std::thread([this, r, work = std::move(work), step] {
    try {
      work(*r);
    } catch (const svtread::Cancelled&) {
      r->stop = true;
      r->message.clear();
    } catch (const svtread::ReadError& e) {
      r->stop = true;
      r->message = tr("The Skyvault \"%1\" is damaged: %2. Nothing was restored.")
                       .arg(r->shownArchive, Utf8(e.what()));
    } catch (const std::exception& e) {
      r->stop = true;
      r->message = tr("The Skyvault \"%1\" cannot be restored: %2")
                       .arg(r->shownArchive, Utf8(e.what()));
    }
    if (r->cancel) r->stop = true;
    // Dropped when this command is gone by then (its destructor waits for this thread).
    QMetaObject::invokeMethod(
        this,
        [this, r, step] {
          if (run_ != r) return;
          progress().SetProgressCancel({});
          progress().HideProgressWindow();
          if (!r->message.isEmpty()) Message(dialogs(), window(), r->message, r->icon);
          if (r->written > 0) Q_EMIT rebuildRequested(Keep::ByContent);
          if (r->stop) {
            End();
            return;
          }
          (this->*step)();
        },
        Qt::QueuedConnection);
  });
}

void RestoreCommand::End() {
  if (worker_.joinable()) worker_.join();
  run_.reset();
  Q_EMIT finished();
}

namespace {

void ReadRecords(RestoreCommand::Run& r) {
  r.src = std::make_unique<svtread::FileSource>(r.archive);
  std::optional<svtread::Reader> reader;
  try {
    reader.emplace(*r.src);
  } catch (const svtread::ReadError& e) {
    r.stop = true;
    r.message = QCoreApplication::translate("hb::RestoreCommand", "\"%1\" is not a Skyvault: %2. Nothing was restored.")
                    .arg(r.shownArchive, Utf8(e.what()));
    return;
  }
  r.mode = reader->header().mode;
  svtread::MemberInfo m;
  while (reader->Next(m)) {
    if (r.members.size() >= svtread::kMaxMembers) {
      throw svtread::ReadError("more than " + std::to_string(svtread::kMaxMembers) + " members",
                               m.index, m.recordOffset);
    }
    if ((r.members.size() & 1023) == 0 && r.cancel) throw svtread::Cancelled("cancelled", 0);
    r.members.push_back(m);
  }
  if (reader->TrailingBytes() > 0) {
    throw svtread::ReadError(
        std::to_string(reader->TrailingBytes()) + " unexpected bytes after the last member",
        reader->header().count, r.src->Size() - reader->TrailingBytes());
  }
  QString damage;
  for (const auto& mi : r.members) {
    // A texture backup holds the files of one folder, never a folder of its own.
    if (r.mode == 1 && !mi.folder.empty()) {
      damage = QCoreApplication::translate("hb::RestoreCommand", "member %1 (%2) names a folder, which a texture backup never holds")
                   .arg(mi.index)
                   .arg(Shown(mi.Path()));
      break;
    }
  }
  if (!damage.isEmpty()) {
    r.stop = true;
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The Skyvault \"%1\" is damaged: %2. Nothing was restored.")
                    .arg(r.shownArchive, damage);
    return;
  }
  // The simulator's file system ignores letter case: one of the two would replace the other.
  if (const std::string conflict = svtread::CaseConflict(r.members); !conflict.empty()) {
    r.stop = true;
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The Skyvault \"%1\" cannot be restored: %2. Nothing was restored.")
                    .arg(r.shownArchive, Shown(conflict));
    return;
  }
  if (r.mode == 0) {
    svtread::Reader again(*r.src);
    if (auto cfg = ArchiveCfg(again, r.members, &r.cancel)) r.cfgBytes = std::move(*cfg);
  }
}

// The file a member would replace holds the member's bytes already (so nothing changes there).
bool SameAsMember(svtread::Reader& reader, const svtread::PlannedMember& pm,
                  const std::string& dest, const std::atomic<bool>* cancel) {
  std::string path = dest;
  for (const auto& part : pm.parts) path += (path.empty() || path.back() == '/' ? "" : "/") + part;
  // Only a regular file is opened (a FIFO would wait for a writer).
  const QFileInfo info(QFile::decodeName(path.c_str()));
  if (!info.isFile() || std::uint64_t(info.size()) != pm.size) return false;
  if (pm.size == 0) return true;
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  bool same = true;
  QByteArray disk;
  reader.Inflate(
      pm.info,
      [&](const char* p, std::size_t n) {
        if (!same) return;
        disk = file.read(qint64(n));
        same = std::size_t(disk.size()) == n && std::memcmp(disk.constData(), p, n) == 0;
      },
      pm.size, cancel);
  return same;
}

// Step 2 on the worker: every stream inflated and checked, stopping as soon as the total passes
// the free space at the target; then the names against what the target holds.
void CheckStreams(RestoreCommand::Run& r) {
  const std::uint64_t available = svtread::AvailableSpace(r.dest, r.options);
  svtread::Reader reader(*r.src);
  const svtread::Survey survey = svtread::SurveyArchive(reader, r.options.maxMemberSize,
                                                        r.options.threads, &r.cancel, available);
  if (survey.overTotal) {
    r.stop = true;
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The Skyvault was not restored: not enough free space in %1: the archive "
                    "unpacks to more than %2, only %3 are free. Nothing was restored.")
                    .arg(QDir::toNativeSeparators(r.target), Figure(available), Figure(available));
    return;
  }
  QString damage;
  if (survey.damage) damage = Utf8(survey.damage->what());
  for (std::size_t i = 0; damage.isEmpty() && i < survey.tooLarge.size(); ++i) {
    if (!survey.tooLarge[i].empty()) damage = Utf8(survey.tooLarge[i].c_str());
  }
  if (!damage.isEmpty()) {
    r.stop = true;
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The Skyvault \"%1\" is damaged: %2. Nothing was restored.")
                    .arg(r.shownArchive, damage);
    return;
  }
  r.plan = svtread::PlanExtract(survey, r.dest, r.options);
  r.same.assign(r.plan.members.size(), false);
  for (std::size_t i = 0; i < r.plan.members.size(); ++i) {
    const auto& pm = r.plan.members[i];
    if (pm.refusal.empty() && pm.exists) r.same[i] = SameAsMember(reader, pm, r.dest, &r.cancel);
  }
  for (const auto& pm : r.plan.members) {
    if (pm.refusal.empty()) continue;
    r.stop = true;
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The Skyvault \"%1\" cannot be restored into \"%2\": member %3 (%4): %5. "
                    "Nothing was restored.")
                    .arg(r.shownArchive, QDir::toNativeSeparators(r.target))
                    .arg(pm.info.index)
                    .arg(Shown(pm.info.Path()), Utf8(pm.refusal.c_str()));
    return;
  }
}

// The files a restore writes for its undo step: those in folders there now, and the topmost
// folders it makes (taken back whole).
void RestoreTargets(const RestoreCommand::Run& r, QStringList& files, QStringList& newFolders) {
  const QString dest = QFile::decodeName(r.dest.c_str());
  QSet<QString> tops;
  for (const auto& pm : r.plan.members) {
    if (!pm.refusal.empty() || pm.parts.empty()) continue;
    QString path = dest.endsWith(u'/') ? dest.chopped(1) : dest;
    if (!QFileInfo(path).isDir()) {
      tops.insert(path);
      continue;
    }
    bool inNew = false;
    for (std::size_t i = 0; i + 1 < pm.parts.size(); ++i) {
      path += u'/' + QFile::decodeName(pm.parts[i].c_str());
      if (!QFileInfo(path).isDir()) {
        tops.insert(path);
        inNew = true;
        break;
      }
    }
    if (!inNew) files << path + u'/' + QFile::decodeName(pm.parts.back().c_str());
  }
  newFolders = QStringList(tops.begin(), tops.end());
}

// Step 3 on the worker: the files, each by temporary file and rename.
void WriteFiles(RestoreCommand::Run& r) {
  r.stop = true;
  const auto total = r.plan.members.size();
  QStringList files, newFolders;
  if (r.undoStore) RestoreTargets(r, files, newFolders);
  undo::FileStep step(r.undoStore.get(),
                      QCoreApplication::translate("hb::RestoreCommand", "Import Backup of %1").arg(QFileInfo(r.chosen).fileName()));
  QString why;
  if (!step.Begin(files, &why, newFolders)) {
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The undo step cannot be kept (%1). Nothing was restored.").arg(why);
    return;
  }
  struct Settle {
    undo::FileStep& step;
    const int& written;
    ~Settle() { written > 0 ? step.Finish() : step.Drop(); }
  } settle{step, r.written};
  try {
    svtread::Reader reader(*r.src);
    r.written = svtread::WritePlan(reader, r.plan, r.dest, r.options).written;
    r.icon = Dialogs::Icon::Information;
    r.message = QCoreApplication::translate("hb::RestoreCommand", "%1 files were restored into \"%2\".")
                    .arg(r.written)
                    .arg(QDir::toNativeSeparators(r.target));
  } catch (const svtread::NoSpace& e) {
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The Skyvault was not restored: %1. Nothing was restored.")
                    .arg(Utf8(e.what()));
  } catch (const svtread::Cancelled& e) {
    r.written = e.written();
    if (r.written > 0) {
      r.message = QCoreApplication::translate("hb::RestoreCommand", "The restore was cancelled after %1 of %2 files. Every file is "
                      "either as it was or restored.")
                      .arg(r.written)
                      .arg(total);
    }
  } catch (const svtread::WriteFailure& e) {
    r.written = e.written();
    r.message = QCoreApplication::translate("hb::RestoreCommand", "The restore stopped after %1 of %2 files: %3. Every file is either as it "
                    "was or restored.")
                    .arg(e.written())
                    .arg(total)
                    .arg(Utf8(e.what()));
  }
}

}  // namespace

void RestoreCommand::Read() {
  Run& r = *run_;
  // Where it belongs.
  const QStringList candidates =
      r.mode == 0 && r.cfgBytes.empty()
          ? QStringList()
          : RestoreCandidates(catalogue_, r.mode, r.cfgBytes, QFileInfo(r.chosen).fileName());
  if (candidates.size() == 1) {
    r.target = candidates.first();
  } else {
    r.target = dialogs().ChooseFolder(
        window(),
        r.mode == 0 ? tr("Choose the aircraft folder to restore into")
                    : tr("Choose the texture folder to restore into"),
        candidates.isEmpty() ? QString() : candidates.first());
    if (r.target.isEmpty()) return End();
    if (!r.target.endsWith(u'/')) r.target += u'/';
  }
  r.dest = QFile::encodeName(r.target).toStdString();
  ShowBusy(tr("Checking Skyvault. Please wait..."));
  OnWorker(CheckStreams, &RestoreCommand::Checked);
}

namespace {

// The confirmation's line on what the restore changes.
QString RestoreSummary(int files, int differ, int missing, int same) {
  if (differ + same == 0) return QCoreApplication::translate("hb::RestoreCommand", "No file will be replaced; every file is new.");
  if (differ + missing == 0)
    return files == 1 ? QCoreApplication::translate("hb::RestoreCommand", "The file is as in the backup already: nothing changes.")
                      : QCoreApplication::translate("hb::RestoreCommand", "All %1 files are as in the backup already: nothing "
                                       "changes.")
                            .arg(files);
  QStringList parts;
  if (differ > 0)
    parts << (differ == 1 ? QCoreApplication::translate("hb::RestoreCommand", "1 differs from the backup and will be replaced")
                          : QCoreApplication::translate("hb::RestoreCommand", "%1 differ from the backup and will be replaced")
                                .arg(differ));
  if (missing > 0)
    parts << (missing == 1 ? QCoreApplication::translate("hb::RestoreCommand", "1 is missing and will be restored")
                           : QCoreApplication::translate("hb::RestoreCommand", "%1 are missing and will be restored").arg(missing));
  if (same > 0)
    parts << (same == 1 ? QCoreApplication::translate("hb::RestoreCommand", "1 is the same") : QCoreApplication::translate("hb::RestoreCommand", "%1 are the same").arg(same));
  return QCoreApplication::translate("hb::RestoreCommand", "Of %1 files, %2:").arg(files).arg(parts.join(QStringLiteral(", ")));
}

}  // namespace

void RestoreCommand::Checked() {
  Run& r = *run_;
  const svtread::ExtractPlan& plan = r.plan;
  RestoreDialog dialog(window());
  dialog.archiveLabel->setText(r.shownArchive);
  dialog.modeLabel->setText(r.mode == 0 ? tr("Whole aircraft (mode 0)")
                                     : tr("One texture variation (mode 1)"));
  dialog.filesLabel->setText(QString::number(plan.members.size()));
  dialog.sizeLabel->setText(FormatSize(plan.total));
  dialog.targetLabel->setText(QDir::toNativeSeparators(r.target));
  // What the restore changes: files that differ from the backup, files that are missing.
  int differ = 0, missing = 0, same = 0;
  for (std::size_t i = 0; i < plan.members.size(); ++i) {
    const auto& pm = plan.members[i];
    if (pm.exists && r.same[i]) {
      ++same;
      continue;
    }
    std::string rel;
    for (const auto& part : pm.parts) rel += (rel.empty() ? "" : "/") + part;
    QString item = QDir::toNativeSeparators(QString::fromUtf8(svtread::Printable(rel).c_str()));
    if (pm.exists) {
      ++differ;
    } else {
      ++missing;
      item += tr(" (missing)");
    }
    dialog.replacedList->addItem(item);
  }
  dialog.replacedLabel->setText(RestoreSummary(int(plan.members.size()), differ, missing, same));
  dialog.replacedList->setVisible(differ + missing > 0 && differ + same > 0);
  const std::shared_ptr<Run> keep = run_;  // the dialog's loop may outlive this command
  const int answer = r.confirm ? r.confirm(dialog) : dialog.exec();
  if (run_ != keep) return;
  if (answer != QDialog::Accepted) return End();
  // The files it replaces are kept for undo; more than the store keeps asks first.
  r.undoStore = undoStore_;
  if (r.undoStore) {
    std::uint64_t replacedBytes = 0;
    const QString dest = QFile::decodeName(r.dest.c_str());
    for (const auto& pm : plan.members) {
      if (!pm.exists) continue;
      QString path = dest;
      for (const auto& part : pm.parts) path += u'/' + QFile::decodeName(part.c_str());
      replacedBytes += std::uint64_t(std::max<qint64>(0, QFileInfo(path).size()));
    }
    if (replacedBytes > r.undoStore->bounds().bytes) {
      if (!dialogs().AskYesNo(
              window(), tr("Import Backup"),
              tr("The %1 files this restore replaces take %2, more than the %3 the "
                             "undo store keeps. Restore them without a way to undo it?")
                  .arg(differ + same)
                  .arg(FormatSize(replacedBytes), FormatSize(r.undoStore->bounds().bytes))))
        return End();
      WriteLog(u"Import Backup goes on without undo: %s replaced", {FormatSize(replacedBytes)});
      r.undoStore.reset();
    }
  }
  ShowBusy(tr("Restoring Skyvault. Please wait..."));
  OnWorker(WriteFiles, &RestoreCommand::End);
}

void SetRestoreOptionsForTesting(std::function<void(svtread::ExtractOptions&)> adjust) {
  g_adjustForTesting = std::move(adjust);
}

}  // namespace hb
