#include "options/OptionsCommand.h"

#include <QAction>

#include "catalogue/Catalogue.h"
#include "common/Icons.h"
#include "options/OptionsDialog.h"

namespace hb {

OptionsCommand::OptionsCommand(ini::IniFile& settings, const Catalogue& catalogue, QWidget* window,
                               Dialogs& dialogs, QObject* parent)
    : QObject(parent), settings_(settings), catalogue_(catalogue), window_(window), dialogs_(dialogs) {
  action_ = new QAction(icons::Options(), QStringLiteral("&Options..."), this);
  action_->setObjectName(QStringLiteral("actOptions"));
  callsignList_ = new QAction(QStringLiteral("Options..."), this);
  callsignList_->setObjectName(QStringLiteral("actCallsignOptions"));
}

void OptionsCommand::Show() {
  if (ShowOptions(settings_, catalogue_.SearchFolders, window_, dialogs_)) Q_EMIT settingsChanged();
}

}  // namespace hb
