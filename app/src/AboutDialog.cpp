#include "app/AboutDialog.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/Artwork.h"
#include "common/EventLog.h"
#include "common/Version.h"
#include "ui_AboutDialog.h"

namespace hb {

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner), ui_(new Ui::AboutDialog) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  ui_->picture->setPixmap(ProgramPicture(64));
  setFixedSize(420, 150);
}

AboutDialog::~AboutDialog() = default;

QLabel* AboutDialog::moduleName() const { return ui_->moduleName; }
QLabel* AboutDialog::version() const { return ui_->version; }
QPushButton* AboutDialog::closeButton() const { return ui_->closeButton; }

void ShowAboutBox(QWidget* owner, const QString& moduleName) {
  auto* box = new AboutDialog(owner);
  box->moduleName()->setText(FormatLog(u"%s", {moduleName}));
  box->version()->setText(FormatLog(u"Version %d.%d.%d Build %d",
                                    {kVersionMajor, kVersionMinor, kVersionRelease,
                                     kVersionBuild}));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    box->move(screen->availableGeometry().center() - box->rect().center());
  box->exec();
  delete box;
}

}  // namespace hb
