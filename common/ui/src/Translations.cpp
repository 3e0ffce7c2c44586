#include "common/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace hb {

QStringList TranslationFolders() {
  return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

namespace {

// Loads name_<locale>.qm from one of the folders and installs it; the application owns it.
QString InstallOne(const QLocale& locale, const QString& name, const QStringList& folders) {
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, name, QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator))
      return translator->filePath();
    delete translator;
  }
  return {};
}

}  // namespace

QStringList InstallTranslations(const QLocale& locale, const QStringList& folders) {
  QStringList loaded;
  const QString own = InstallOne(locale, QStringLiteral("hangarbook"), folders);
  if (own.isEmpty()) return loaded;  // Qt's buttons in another language than ours would be odd
  loaded << own;
  const QString qt = InstallOne(locale, QStringLiteral("qtbase"),
                                folders + QStringList{QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
  if (!qt.isEmpty()) loaded << qt;
  return loaded;
}

}  // namespace hb
