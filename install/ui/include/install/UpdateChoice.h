#pragma once
// The part of the Install Texture preview shown when the download's folder or title is
// installed already (laid out in UpdateChoice.ui): update that one or install a copy, and which
// files and keys an update changes.
#include <QGroupBox>
#include <memory>

#include "install/Install.h"

class QCheckBox;
class QLabel;
class QRadioButton;
namespace Ui {
class UpdateChoice;
}

namespace hb {

class UpdateChoice : public QGroupBox {
  Q_OBJECT
 public:
  explicit UpdateChoice(QWidget* parent = nullptr);
  ~UpdateChoice() override;
  // Hidden when nothing of the plan's download is installed.
  void Show(const install::TexturePlan& plan);
  bool Update() const;
  bool RemoveLeft() const;

  QLabel* installedLabel;
  QRadioButton* updateRadio;
  QRadioButton* copyRadio;
  QLabel* filesLabel;
  QCheckBox* removeLeftCheck;

  // What an update changes, in words (also the batch preview's tooltip).
  static QString ChangesText(const install::TexturePlan& plan);

 Q_SIGNALS:
  void changed();

 private:
  std::unique_ptr<Ui::UpdateChoice> ui_;
};

}  // namespace hb
