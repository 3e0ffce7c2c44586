#pragma once
// The program's translation: the English texts in the code are the source; a translation for
// the system's language, when one is present, is loaded at start.
#include <QLocale>
#include <QStringList>

namespace hb {

// Where translations are looked for: translations/ beside the program.
QStringList TranslationFolders();

// Installs the program's translation for the locale (hangarbook_<locale>.qm from the first folder
// that has one, with Qt's usual fallbacks: de_AT, then de) and Qt's own for its dialogs'
// buttons. Returns the files loaded; none is the English program.
QStringList InstallTranslations(const QLocale& locale, const QStringList& folders);

}  // namespace hb
