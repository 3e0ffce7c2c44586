#include "hb/ArchiveCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <filesystem>
#include <system_error>

#include "hb/Catalogue.h"
#include "hb/Dialogs.h"
#include "hb/MainContext.h"
#include "hb/files.h"
#include "svt.h"

namespace hb {
namespace {

MainContext* g_progressWindow = nullptr;

const QString kTitle = QStringLiteral("Save Skyvault");

// Shows the progress window for the life of the object, so every way out hides it again.
class ProgressShown {
 public:
  ProgressShown(MainContext& window, const QString& headline) : window_(window) {
    window_.ShowProgressWindow(headline);
  }
  ~ProgressShown() { window_.HideProgressWindow(); }

 private:
  MainContext& window_;
};

QString ResultText(std::int32_t result, const QString& cfg, const QString& folder, int texture,
                   int mode) {
  switch (result) {
    case SVT_NO_CFG_FILE:
      return QStringLiteral("The aircraft file \"%1\" does not exist.").arg(cfg);
    case SVT_NO_TARGET_FOLDER:
      return QStringLiteral("The folder \"%1\" does not exist.").arg(folder);
    case SVT_NO_TEXTURE_SECTION:
      return QStringLiteral("The aircraft file \"%1\" holds no section [fltsim.%2].")
          .arg(cfg)
          .arg(texture);
    case SVT_BAD_MODE:
      return QStringLiteral("The archive mode %1 is unknown.").arg(mode);
    default:
      return QStringLiteral(
                 "A file of the aircraft could not be read, or the archive could not be "
                 "written into \"%1\".")
          .arg(folder);
  }
}

void Fail(MainContext& window, const QString& what) {
  window.Dialog().ShowMessage(window.Window(), kTitle,
                              QStringLiteral("The Skyvault could not be created. ") + what,
                              Dialogs::Icon::Critical);
}

// Extension removed: from the last '.' after the last path delimiter.
QString WithoutExtension(const QString& name) {
  const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > slash ? name.left(dot) : name;
}

// The configuration file as it is spelled on disk (the catalogue names it in lower case).
QByteArray CfgOnDisk(const QString& fileName) {
  const std::string path = QFile::encodeName(fileName).toStdString();
  if (files::IsFile(path)) return QByteArray::fromStdString(path);
  if (auto found = files::ResolveCaseInsensitive(path)) return QByteArray::fromStdString(*found);
  return QByteArray::fromStdString(path);
}

}  // namespace

void SVT_CALL ProgressCallback(std::int32_t MemberIndex, std::int32_t MemberTotal,
                               const char* MemberPath) {
  // Runs inside the library: nothing may be thrown back across it.
  try {
    if (!g_progressWindow) return;
    const QString path = MemberPath ? QFile::decodeName(MemberPath) : QString();
    g_progressWindow->SetProgress(path, MemberIndex, MemberTotal);
  } catch (...) {
  }
}

void RegisterProgressCallback(MainContext& window) {
  const TSVTCallbackProgress registerFn = svt::Library().callbackProgress;
  if (!registerFn) return;
  g_progressWindow = &window;
  registerFn(&ProgressCallback);
}

void UnregisterProgressCallback(MainContext& window) {
  if (g_progressWindow == &window) g_progressWindow = nullptr;
}

void CreateArchive(MainContext& window, int Mode) {
  CreateArchive(window, Mode, svt::Library().createArchive);
}

void CreateArchive(MainContext& window, int Mode, TSVTCreateArchive create) {
  if (!create) return;
  TItemRef ref;
  QString caption;
  if (!window.SelectedItem(ref, caption)) return;
  const TtvXMLNode* variation = window.Catalog().Variation(ref.SectionIndex, ref.VariationIndex);
  if (!variation) return;
  const QString cfgName = QString::fromStdU16String(variation->AttributeValue(u"FileName"));
  const QByteArray cfg = CfgOnDisk(cfgName);

  int texture = -1;
  if (Mode == 1) {
    bool ok = false;
    const int id = QString::fromStdU16String(variation->AttributeValue(u"TextureId")).toInt(&ok, 10);
    if (ok) texture = id;
  }

  // Name-only call; the library's text lives only until its next call, so copy it at once.
  const char* proposed = nullptr;
  if (create(cfg.constData(), &proposed, Mode, texture, 1) != SVT_OK || !proposed) return;
  const QString name = WithoutExtension(QFile::decodeName(proposed));

  const QString chosen = window.Dialog().SaveFile(window.Window(), kTitle, name,
                                                  QStringLiteral("Skyvaults (*.svt)"),
                                                  QStringLiteral("svt"));
  if (chosen.isEmpty()) return;

  ProgressShown progress(window, QStringLiteral("Creating Skyvault. Please wait..."));
  const QFileInfo target(chosen);
  const QString folder = target.absolutePath();
  if (!QFileInfo(folder).isDir()) {
    Fail(window, ResultText(SVT_NO_TARGET_FOLDER, cfgName, folder, texture, Mode));
    return;
  }
  // The library names the file itself; it writes into a folder of its own, so no other file
  // of the chosen folder is ever replaced, and the result is then moved onto the chosen path.
  QTemporaryDir work(folder + QStringLiteral("/.hangarbook-svt-XXXXXX"));
  if (!work.isValid()) {
    Fail(window, QStringLiteral("No temporary folder can be made in \"%1\".").arg(folder));
    return;
  }
  const QByteArray workTarget = QFile::encodeName(work.path() + u'/');
  const char* targetText = workTarget.constData();
  const std::int32_t result = create(cfg.constData(), &targetText, Mode, texture, 0);
  if (result != SVT_OK) {
    Fail(window, ResultText(result, cfgName, folder, texture, Mode));
    return;
  }
  const QStringList written =
      QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  if (written.size() != 1) {
    Fail(window, ResultText(SVT_FAILED, cfgName, folder, texture, Mode));
    return;
  }
  std::error_code error;
  std::filesystem::rename(QFile::encodeName(work.filePath(written.first())).toStdString(),
                          QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
  if (error) {
    Fail(window, QStringLiteral("It cannot be saved as \"%1\": %2")
                     .arg(QDir::toNativeSeparators(target.absoluteFilePath()),
                          QString::fromLocal8Bit(error.message().c_str())));
  }
}

}  // namespace hb
