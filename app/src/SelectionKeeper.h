#pragma once
// Keeps the search and the selected variations over a rebuild that the user did not ask to
// start afresh (after Edit Selected and its undo), and puts them back once the build has ended.
// Variations are kept by file and section number: a rebuild numbers everything anew.
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QLineEdit;

namespace hb {

class Catalogue;
class CatalogueBrowser;
class ListFilter;

class SelectionKeeper {
 public:
  SelectionKeeper(const Catalogue& catalogue, CatalogueBrowser& browser, ListFilter& filter,
                  QLineEdit& searchBox);

  // Takes note of the search and the selection, then starts the rebuild.
  void RebuildKeeping();
  // After a build: puts back what RebuildKeeping noted, if anything, showing the list first.
  // True when a selection was put back.
  bool PutBack(const std::function<void()>& showList);

 private:
  const Catalogue& catalogue_;
  CatalogueBrowser& browser_;
  ListFilter& filter_;
  QLineEdit& searchBox_;
  bool pending_ = false;
  QString search_;
  std::vector<std::pair<QString, int>> variations_;  // file and N of its [fltsim.N]
  std::pair<QString, int> current_;
};

}  // namespace hb
