#include "app/AboutDialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/Artwork.h"
#include "app/LinkRoutes.h"
#include "common/EventLog.h"
#include "common/Version.h"

namespace hb {

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(QStringLiteral("About Hangarbook"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setPixmap(ProgramPicture(64));
  picture->setAlignment(Qt::AlignTop);

  lbModuleName = new QLabel(this);
  lbModuleName->setObjectName(QStringLiteral("lbModuleName"));
  lbModuleName->setWordWrap(true);
  QFont bold = lbModuleName->font();
  bold.setBold(true);
  lbModuleName->setFont(bold);

  lbVersion = new QLabel(this);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  Button1 = new QPushButton(QStringLiteral("Close"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  SetTag(Button1, 102);
  Button1->setDefault(true);
  Button1->setAutoDefault(true);
  connect(Button1, &QPushButton::clicked, this, &AboutDialog::HandleButton);

  auto* text = new QVBoxLayout;
  text->setSpacing(6);
  text->addWidget(lbModuleName);
  text->addWidget(lbVersion);
  text->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  top->addWidget(picture);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->addLayout(top, 1);
  layout->addWidget(line);
  layout->addLayout(buttons);
  setFixedSize(420, 150);
}

void AboutDialog::HandleButton() {
  // Escape reaches reject() on its own; the Close button is recognised by its tag.
  if (TagOf(sender()) == 102) close();
}

void ShowAboutBox(QWidget* owner, const QString& moduleName) {
  auto* box = new AboutDialog(owner);
  box->lbModuleName->setText(FormatLog(u"%s", {moduleName}));
  box->lbVersion->setText(FormatLog(u"Version %d.%d.%d Build %d",
                                    {kVersionMajor, kVersionMinor, kVersionRelease,
                                     kVersionBuild}));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    box->move(screen->availableGeometry().center() - box->rect().center());
  box->exec();
  delete box;
}

}  // namespace hb
