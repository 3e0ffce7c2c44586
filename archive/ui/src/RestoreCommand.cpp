#include "archive/RestoreCommand.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>

#include "archive/BackupCommand.h"
#include "catalogue/Catalogue.h"
#include "common/Dialogs.h"
#include "common/ProgressSink.h"
#include "files/files.h"
#include "text/inifile.h"
#include "archive/svt.h"
#include "archive/svt_reader.h"

namespace hb {
namespace {

const QString kTitle = QStringLiteral("Import Backup");
std::function<void(svtread::ExtractOptions&)> g_adjustForTesting;

void Message(Dialogs& dialogs, QWidget* window, const QString& text,
             Dialogs::Icon icon = Dialogs::Icon::Critical) {
  dialogs.ShowMessage(window, kTitle, text, icon);
}

QString Shown(const std::string& text) {
  return QString::fromUtf8(svtread::Printable(text).c_str());
}

std::string Trim(std::string s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// The variation titles an aircraft.cfg names, in section order, trimmed.
std::multiset<std::string> Titles(const ini::IniFile& ini) {
  std::multiset<std::string> titles;
  for (int n = 0; n < 10000; ++n) {
    const std::string section = "fltsim." + std::to_string(n);
    if (!ini.SectionExists(section)) break;
    titles.insert(Trim(ini.ReadString(section, "title", "")));
  }
  return titles;
}

std::string OnDisk(const std::string& path) {
  if (files::IsFile(path)) return path;
  if (auto found = files::ResolveCaseInsensitive(path)) return *found;
  return path;
}

QString FormatSize(std::uint64_t bytes) {
  return QStringLiteral("%1 bytes (%2)")
      .arg(QLocale::c().toString(static_cast<qulonglong>(bytes)),
           QLocale::c().formattedDataSize(static_cast<qint64>(bytes)));
}

// The member named aircraft.cfg at the top of a whole-aircraft archive, inflated.
std::optional<std::string> ArchiveCfg(svtread::Reader& reader,
                                      const std::vector<svtread::MemberInfo>& members) {
  for (const auto& m : members) {
    if (!m.folder.empty()) continue;
    if (QString::fromLatin1(m.name.c_str())
            .compare(QStringLiteral("aircraft.cfg"), Qt::CaseInsensitive) != 0)
      continue;
    std::string bytes;
    reader.Inflate(
        m, [&](const char* p, std::size_t n) { bytes.append(p, n); }, files::kReadLimit);
    return bytes;
  }
  return std::nullopt;
}

}  // namespace

RestoreDialog::RestoreDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RestoreDialog"));
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  lbArchive = label("lbArchive");
  lbMode = label("lbMode");
  lbMembers = label("lbMembers");
  lbSize = label("lbSize");
  lbTarget = label("lbTarget");
  lbTarget->setWordWrap(true);
  form->addRow(QStringLiteral("Skyvault:"), lbArchive);
  form->addRow(QStringLiteral("Contents:"), lbMode);
  form->addRow(QStringLiteral("Files:"), lbMembers);
  form->addRow(QStringLiteral("Unpacked size:"), lbSize);
  form->addRow(QStringLiteral("Restore into:"), lbTarget);
  layout->addLayout(form);
  lbReplaced = label("lbReplaced");
  layout->addWidget(lbReplaced);
  lstReplaced = new QListWidget(this);
  lstReplaced->setObjectName(QStringLiteral("lstReplaced"));
  layout->addWidget(lstReplaced);
  auto* buttons = new QDialogButtonBox(this);
  btnRestore = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
  btnRestore->setObjectName(QStringLiteral("btnRestore"));
  btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(560, 420);
}

QStringList RestoreCandidates(const Catalogue& catalogue, int mode, const std::string& cfgBytes,
                              const QString& archiveName) {
  QStringList out;
  const TtvXML& root = catalogue.Database;
  if (mode == 0) {
    QTemporaryFile tmp;
    if (!tmp.open()) return out;
    tmp.write(cfgBytes.data(), static_cast<qint64>(cfgBytes.size()));
    tmp.flush();
    const auto wanted = Titles(ini::IniFile(QFile::encodeName(tmp.fileName()).toStdString()));
    std::set<std::u16string> seen;
    for (int s = 0; s < root.ChildCount(); ++s) {
      const TtvXMLNode* aircraft = root.Child(s);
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
    const TtvXMLNode* aircraft = root.Child(s);
    for (int v = 0; v < aircraft->ChildCount(); ++v) {
      const TtvXMLNode* variation = aircraft->Child(v);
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
      const QString texture =
          QString::fromStdU16String(variation->AttributeValue(u"texture")).trimmed();
      std::string folder =
          files::FolderPart(cfg) + "texture" +
          (texture.isEmpty() ? std::string() : "." + QFile::encodeName(texture).toStdString());
      if (auto found = files::ResolveCaseInsensitive(folder)) folder = *found;
      const QString candidate = QFile::decodeName(folder.c_str()) + u'/';
      if (!out.contains(candidate)) out << candidate;
    }
  }
  return out;
}

RestoreCommand::RestoreCommand(const Catalogue& catalogue, QWidget* window, Dialogs& dialogs,
                               ProgressSink& progress, const ArchiveLibrary& library,
                               QObject* parent)
    : QObject(parent),
      catalogue_(catalogue),
      window_(window),
      dialogs_(dialogs),
      progress_(progress),
      library_(library) {
  action_ = new QAction(QStringLiteral("&Import Backup"), this);
  action_->setObjectName(QStringLiteral("actImportBackup"));
  connect(action_, &QAction::triggered, this, [this] { Import(); });
}

void RestoreCommand::Import(const std::function<int(RestoreDialog&)>& run) {
  QWidget* window = window_;
  if (library_.Busy()) return;  // the window's gate refuses the command while a build runs
  const QString chosen =
      dialogs_.OpenFile(window, kTitle, QString(), QStringLiteral("Skyvaults (*.svt)"));
  if (chosen.isEmpty()) return;
  const std::string archive = QFile::encodeName(chosen).toStdString();
  svtread::ExtractOptions options;
  options.force = true;
  options.allOrNothing = true;
  if (g_adjustForTesting) g_adjustForTesting(options);
  const QString shownArchive = QDir::toNativeSeparators(chosen);

  try {
    svtread::FileSource src(archive);
    std::optional<svtread::Reader> reader;
    try {
      reader.emplace(src);
    } catch (const svtread::ReadError& e) {
      Message(dialogs_, window,
              QStringLiteral("\"%1\" is not a Skyvault: %2. Nothing was restored.")
                  .arg(shownArchive, QString::fromUtf8(e.what())));
      return;
    }
    const int mode = reader->header().mode;

    // Every member inflated and checked before anything else happens.
    const svtread::Survey survey =
        svtread::SurveyArchive(*reader, options.maxMemberSize, options.threads);
    QString damage;
    if (survey.damage) damage = QString::fromUtf8(survey.damage->what());
    for (std::size_t i = 0; damage.isEmpty() && i < survey.tooLarge.size(); ++i) {
      if (!survey.tooLarge[i].empty()) damage = QString::fromUtf8(survey.tooLarge[i].c_str());
    }
    for (const auto& m : survey.members) {
      if (!damage.isEmpty()) break;
      // A texture backup holds the files of one folder, never a folder of its own.
      if (mode == 1 && !m.folder.empty()) {
        damage = QStringLiteral("member %1 (%2) names a folder, which a texture backup never holds")
                     .arg(m.index)
                     .arg(Shown(m.Path()));
      }
    }
    if (!damage.isEmpty()) {
      Message(dialogs_, window,
              QStringLiteral("The Skyvault \"%1\" is damaged: %2. Nothing was restored.")
                  .arg(shownArchive, damage));
      return;
    }

    // Where it belongs.
    std::string cfgBytes;
    if (mode == 0) {
      svtread::Reader again(src);
      if (auto cfg = ArchiveCfg(again, survey.members)) cfgBytes = std::move(*cfg);
    }
    QStringList candidates =
        mode == 0 && cfgBytes.empty()
            ? QStringList()
            : RestoreCandidates(catalogue_, mode, cfgBytes, QFileInfo(chosen).fileName());
    QString target;
    if (candidates.size() == 1) {
      target = candidates.first();
    } else {
      target = dialogs_.ChooseFolder(
          window,
          mode == 0 ? QStringLiteral("Choose the aircraft folder to restore into")
                    : QStringLiteral("Choose the texture folder to restore into"),
          candidates.isEmpty() ? QString() : candidates.first());
      if (target.isEmpty()) return;
      if (!target.endsWith(u'/')) target += u'/';
    }
    const std::string dest = QFile::encodeName(target).toStdString();

    // The streams were checked above; only the names and the target are left to plan.
    const svtread::ExtractPlan plan = svtread::PlanExtract(survey, dest, options);
    for (const auto& pm : plan.members) {
      if (pm.refusal.empty()) continue;
      Message(
          dialogs_, window,
          QStringLiteral("The Skyvault \"%1\" cannot be restored into \"%2\": member %3 (%4): %5. "
                         "Nothing was restored.")
              .arg(shownArchive, QDir::toNativeSeparators(target))
              .arg(pm.info.index)
              .arg(Shown(pm.info.Path()), QString::fromUtf8(pm.refusal.c_str())));
      return;
    }

    RestoreDialog dialog(window);
    dialog.lbArchive->setText(shownArchive);
    dialog.lbMode->setText(mode == 0 ? QStringLiteral("Whole aircraft (mode 0)")
                                     : QStringLiteral("One texture variation (mode 1)"));
    dialog.lbMembers->setText(QString::number(plan.members.size()));
    dialog.lbSize->setText(FormatSize(plan.total));
    dialog.lbTarget->setText(QDir::toNativeSeparators(target));
    int replaced = 0;
    for (const auto& pm : plan.members) {
      if (!pm.exists) continue;
      ++replaced;
      std::string rel;
      for (const auto& part : pm.parts) rel += (rel.empty() ? "" : "/") + part;
      dialog.lstReplaced->addItem(
          QDir::toNativeSeparators(QString::fromUtf8(svtread::Printable(rel).c_str())));
    }
    dialog.lbReplaced->setText(replaced == 0
                                   ? QStringLiteral("No file will be replaced; every file is new.")
                                   : QStringLiteral("%1 of %2 files will be replaced:")
                                         .arg(replaced)
                                         .arg(plan.members.size()));
    dialog.lstReplaced->setVisible(replaced > 0);
    const int answer = run ? run(dialog) : dialog.exec();
    if (answer != QDialog::Accepted) return;

    int written = 0;
    try {
      svtread::Reader writeReader(src);
      progress_.ShowProgressWindow(QStringLiteral("Restoring Skyvault. Please wait..."));
      struct Hide {
        ProgressSink& p;
        ~Hide() { p.HideProgressWindow(); }
      } hide{progress_};
      written = svtread::WritePlan(writeReader, plan, dest, options).written;
    } catch (const svtread::NoSpace& e) {
      Message(dialogs_, window,
              QStringLiteral("The Skyvault was not restored: %1. Nothing was restored.")
                  .arg(QString::fromUtf8(e.what())));
      return;
    } catch (const svtread::WriteFailure& e) {
      Message(
          dialogs_, window,
          QStringLiteral("The restore stopped after %1 of %2 files: %3. Every file is either as it "
                         "was or restored.")
              .arg(e.written())
              .arg(plan.members.size())
              .arg(QString::fromUtf8(e.what())));
      if (e.written() > 0) Q_EMIT rebuildRequested();
      return;
    }
    Message(dialogs_, window,
            QStringLiteral("%1 files were restored into \"%2\".")
                .arg(written)
                .arg(QDir::toNativeSeparators(target)),
            Dialogs::Icon::Information);
    Q_EMIT rebuildRequested();
  } catch (const svtread::ReadError& e) {
    Message(dialogs_, window,
            QStringLiteral("The Skyvault \"%1\" is damaged: %2. Nothing was restored.")
                .arg(shownArchive, QString::fromUtf8(e.what())));
  } catch (const std::exception& e) {
    Message(dialogs_, window,
            QStringLiteral("The Skyvault \"%1\" cannot be restored: %2")
                .arg(shownArchive, QString::fromUtf8(e.what())));
  }
}

void SetRestoreOptionsForTesting(std::function<void(svtread::ExtractOptions&)> adjust) {
  g_adjustForTesting = std::move(adjust);
}

}  // namespace hb
