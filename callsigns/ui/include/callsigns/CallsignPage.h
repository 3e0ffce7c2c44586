#pragma once
// The callsign page of the page book: its header, the list of callsigns and the box laid over
// a cell of the list when an entry is edited (hidden until then). The behaviour is the
// callsign editor's.
#include <QWidget>
#include <memory>

class QLineEdit;

namespace Ui {
class CallsignPage;
}

namespace hb {

class GroupedListView;

class CallsignPage : public QWidget {
  Q_OBJECT
 public:
  explicit CallsignPage(QWidget* parent = nullptr);
  ~CallsignPage() override;

  GroupedListView* callsignList() const;
  QLineEdit* callsignEdit() const;

 private:
  std::unique_ptr<Ui::CallsignPage> ui_;
  QLineEdit* edit_;
};

}  // namespace hb
