#pragma once
// The part of the Options dialog that shows the simulator the catalogue follows and the folders
// its own lists name: each with where it comes from and a tick (active ones ticked, inactive
// ones not, folders the user lists already not offered), and the switch "Include the
// simulator's own aircraft folders". It edits only itself; the dialog reads Followed() on Ok.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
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
  // Shows followed at once and reads its simulator's lists on a worker (a large add-ons.cfg
  // takes a while); the folders fill in when they arrive. A later Read or Show wins. registry:
  // where the lists' user folders are read (nullptr: afresh).
  void Read(const simulators::FollowedSimulator& followed, const QStringList& userFolders,
            std::shared_ptr<const RegistrySnapshot> registry = nullptr);
  bool Reading() const { return reading_; }
  // The user's own folders changed: the offers follow, the ticks stay.
  void SetUserFolders(const QStringList& userFolders);
  // The settings to write: the simulator, the switch and the ticks as they stand.
  simulators::FollowedSimulator Followed() const;
  bool HasSimulator() const { return !followed_.folder.isEmpty(); }

  QCheckBox* includeCheck;
  QLabel* simulatorLabel;
  QTreeWidget* folderTree;

 Q_SIGNALS:
  // The lists Read asked for are shown.
  void listsArrived();

 private:
  void Fill();
  std::vector<simulators::Offer> CurrentOffers() const;  // with the ticks as they stand
  void TakeTicks();

  simulators::FollowedSimulator followed_;
  simulators::ListReport lists_;
  QStringList userFolders_;
  std::vector<simulators::Offer> offers_;
  bool reading_ = false;
  int generation_ = 0;  // the Read or Show that counts
};

// How Read reads a simulator's lists (simulators::ListsOf unless a test says otherwise; an
// empty function restores it). Called on a worker thread.
void SetListReaderForTesting(std::function<simulators::ListReport(const Simulator&)> reader);

}  // namespace hb
