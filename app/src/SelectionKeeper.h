#pragma once
// Keeps the user's place over a rebuild the user did not ask to start afresh (after Edit
// Selected, Install, Remove, their undo, Renumber, Import Backup): what the list shows and the
// tree node behind it, the search, the selected variations, the page and the focus, and puts
// them back once the build has ended. Variations are kept by file and section, as a rebuild
// numbers everything anew. A selected variation that is gone gives way to its neighbour in the
// list; an install's new variation is selected and shown instead of what was selected.
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/Command.h"

class QLineEdit;
class QStackedWidget;
class QWidget;

namespace hb {

class Catalogue;
class CatalogueBrowser;
class ListFilter;

class SelectionKeeper {
 public:
  // How a kept variation is found again: by its section number (values changed, numbers did
  // not: Edit Selected and its undo), or by its values within its file (sections were added,
  // removed or renumbered).
  using Match = Command::Keep;

  SelectionKeeper(const Catalogue& catalogue, CatalogueBrowser& browser, ListFilter& filter,
                  QLineEdit& searchBox, QStackedWidget& pageBook);

  // Takes note of the place, then starts the rebuild.
  void RebuildKeeping(Match match);
  // After the next rebuild kept, the variation to select and show: the file and N of its
  // section, or (number < 0) the first variation of any file below the folder cfg names.
  void ShowAfter(const QString& cfg, int number);
  bool Pending() const { return pending_; }
  // After a build: puts back what RebuildKeeping noted, if anything (showList shows the list
  // page). True when a variation was selected again.
  bool PutBack(const std::function<void()>& showList);

  // A variation as the keeper knows it: its file, the N of its section, and its values.
  struct Kept {
    QString cfg;
    int number = -1;
    QString values;
  };

 private:
  // The tree node that was selected, by what it stands for.
  enum class Node { None, Root, Airtype, Aircraft, Variation };

  Kept KeptAt(int section, int variation) const;
  void RestoreTree() const;
  void Relist() const;

  const Catalogue& catalogue_;
  CatalogueBrowser& browser_;
  ListFilter& filter_;
  QLineEdit& searchBox_;
  QStackedWidget& pageBook_;
  bool pending_ = false;
  Match match_ = Match::ByNumber;
  int page_ = 0;
  QPointer<QWidget> focus_;
  QString search_;
  bool listedAll_ = false;
  std::vector<std::pair<QString, QString>> listed_;  // airtype and airmodel of each group
  Node node_ = Node::None;
  std::pair<QString, QString> nodeAircraft_;  // airtype (and airmodel) of the tree node
  Kept nodeVariation_;
  std::vector<Kept> selected_;
  Kept current_;
  std::vector<Kept> neighbours_;  // in the order they are tried
  std::optional<Kept> wanted_;
};

}  // namespace hb
