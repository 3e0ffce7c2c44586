#pragma once
// The part of the Options dialog that shows the simulator the catalogue follows and the folders
// its own lists name: each with where it comes from and a tick (active ones ticked, inactive
// ones not, folders the user lists already not offered), and the switch "Include the
// simulator's own aircraft folders". It edits only itself; the dialog reads Followed() on Ok.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "simulators/FollowedSimulator.h"

class QCheckBox;
class QLabel;
class QTreeWidget;

namespace hb {

class SimulatorFoldersBox : public QWidget {
  Q_OBJECT
 public:
  explicit SimulatorFoldersBox(QWidget* parent = nullptr);

  // Shows followed and what its lists name now; folders in or below userFolders are not offered.
  void Show(const simulators::FollowedSimulator& followed, const simulators::ListReport& lists,
            const QStringList& userFolders);
  // The user's own folders changed: the offers follow, the ticks stay.
  void SetUserFolders(const QStringList& userFolders);
  // The settings to write: the simulator, the switch and the ticks as they stand.
  simulators::FollowedSimulator Followed() const;
  bool HasSimulator() const { return !followed_.folder.isEmpty(); }

  QCheckBox* includeCheck;
  QLabel* simulatorLabel;
  QTreeWidget* folderTree;

 private:
  void Fill();
  std::vector<simulators::Offer> CurrentOffers() const;  // with the ticks as they stand
  void TakeTicks();

  simulators::FollowedSimulator followed_;
  simulators::ListReport lists_;
  QStringList userFolders_;
  std::vector<simulators::Offer> offers_;
};

}  // namespace hb
