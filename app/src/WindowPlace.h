#pragma once
// Where the user left the window, kept in the settings file between runs: its size and
// maximised state, the splitter positions the user chose and the list style (section
// [Window]), and the folder each command's file dialogs last used ([LastFolders], the store
// behind the Dialogs seam's kept folders). A value that is no such thing, or lies out of
// bounds, is ignored: the window starts as on a first run.
#include <QString>

#include "common/Dialogs.h"

class QMainWindow;
class QSplitter;

namespace hb {

class CatalogueBrowser;
namespace ini {
class IniFile;
}

class WindowPlace : public FolderStore {
 public:
  WindowPlace(ini::IniFile& settings, QMainWindow& window, QSplitter& mainSplitter,
              QSplitter& listSplitter, CatalogueBrowser& browser);

  // Before the window is first shown: the last run's place, or the first run's (a client
  // area of 1035 x 756 centred on the screen, the tree 329 wide, the details 377 high).
  void Restore();
  // When the window closes.
  void Save();

  QString Folder(const QString& place) const override;
  void Keep(const QString& place, const QString& folder) override;

 private:
  ini::IniFile& settings_;
  QMainWindow& window_;
  QSplitter& main_;
  QSplitter& list_;
  CatalogueBrowser& browser_;
  // Only positions the user moved a splitter to are kept.
  int treeWidth_ = -1;
  int detailHeight_ = -1;
};

}  // namespace hb
