#include "callsigns/CallsignPage.h"

#include <QLineEdit>

#include "common/GroupedListView.h"
#include "common/PageHeader.h"
#include "ui_CallsignPage.h"

namespace hb {

CallsignPage::CallsignPage(QWidget* parent) : QWidget(parent), ui_(new Ui::CallsignPage) {
  ui_->setupUi(this);
  StylePageHeader(ui_->header);
  ui_->callsignList->SetColumns({ListColumn{tr("Airline Name / Callsign"), 300, false}});
  // Laid over a cell of the list when an entry is edited: made after the list, so it lies on top.
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("callsignEdit"));
  edit_->setAccessibleName(tr("Callsign"));
  edit_->hide();
}

CallsignPage::~CallsignPage() = default;

GroupedListView* CallsignPage::callsignList() const { return ui_->callsignList; }
QLineEdit* CallsignPage::callsignEdit() const { return edit_; }

}  // namespace hb
