#include "WindowPlace.h"

#include <QAction>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <algorithm>
#include <exception>

#include "catalogue/CatalogueBrowser.h"
#include "common/EventLog.h"
#include "common/SplitterSizing.h"
#include "common/SettingsText.h"
#include "text/inifile.h"

namespace hb {
namespace {

constexpr char kWindow[] = "Window";
constexpr char kFolders[] = "LastFolders";
// Far beyond any screen, far below what could overflow a layout.
constexpr int kMaxPixels = 32000;

// The integer under key when it lies in [low, high]; def otherwise.
int ReadBounded(const ini::IniFile& settings, const char* key, int low, int high, int def) {
  const int v = settings.ReadInteger(kWindow, key, def);
  return v >= low && v <= high ? v : def;
}

}  // namespace

WindowPlace::WindowPlace(ini::IniFile& settings, QMainWindow& window, QSplitter& mainSplitter,
                         QSplitter& listSplitter, CatalogueBrowser& browser)
    : settings_(settings),
      window_(window),
      main_(mainSplitter),
      list_(listSplitter),
      browser_(browser) {
  QObject::connect(&main_, &QSplitter::splitterMoved, &window_,
                   [this] { treeWidth_ = main_.sizes().value(0, -1); });
  QObject::connect(&list_, &QSplitter::splitterMoved, &window_,
                   [this] { detailHeight_ = list_.sizes().value(1, -1); });
}

void WindowPlace::Restore() {
  QSize size(ReadBounded(settings_, "Width", 200, kMaxPixels, -1),
             ReadBounded(settings_, "Height", 150, kMaxPixels, -1));
  QScreen* screen = QGuiApplication::primaryScreen();
  // A size kept on a larger screen is made to fit this one.
  if (size.isValid() && screen) size = size.boundedTo(screen->availableGeometry().size());
  if (!size.isValid()) size = QSize(1035, 756);
  window_.resize(size);
  if (screen) window_.move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
  if (settings_.ReadBool(kWindow, "Maximized", false))
    window_.setWindowState(window_.windowState() | Qt::WindowMaximized);

  const int tree = ReadBounded(settings_, "TreeWidth", 1, kMaxPixels, 329);
  main_.setStretchFactor(0, 0);
  main_.setStretchFactor(1, 1);
  main_.setSizes({tree, std::max(1, size.width() - tree - main_.handleWidth())});
  StartSecondPaneAt(&list_, ReadBounded(settings_, "DetailHeight", 1, kMaxPixels, 377));

  const int style = ReadBounded(settings_, "ListStyle", 0, 2, -1);
  if (style >= 0)
    if (QAction* a = browser_.styleAction(style)) a->trigger();
}

void WindowPlace::Save() {
  try {
    const bool maximized = window_.isMaximized();
    const QSize size = maximized ? window_.normalGeometry().size() : window_.size();
    if (size.isValid() && !size.isEmpty()) {
      settings_.WriteInteger(kWindow, "Width", size.width());
      settings_.WriteInteger(kWindow, "Height", size.height());
    }
    settings_.WriteBool(kWindow, "Maximized", maximized);
    if (treeWidth_ > 0) settings_.WriteInteger(kWindow, "TreeWidth", treeWidth_);
    if (detailHeight_ > 0) settings_.WriteInteger(kWindow, "DetailHeight", detailHeight_);
    settings_.WriteInteger(kWindow, "ListStyle", browser_.ListSortMode());
  } catch (const std::exception& e) {
    // The window closes all the same; the next run starts where this one started.
    WriteLog(u"The window's place could not be kept: %s", {QString::fromUtf8(e.what())});
  }
}

QString WindowPlace::Folder(const QString& place) const {
  return ReadSettingText(settings_, kFolders, place.toStdString());
}

void WindowPlace::Keep(const QString& place, const QString& folder) {
  // A folder the file cannot hold is kept for this run only (by the seam).
  if (!SettingsCanHold(settings_, folder)) return;
  try {
    WriteSettingText(settings_, kFolders, place.toStdString(), folder);
  } catch (const std::exception& e) {
    WriteLog(u"The folder of %s could not be kept: %s", {place, QString::fromUtf8(e.what())});
  }
}

}  // namespace hb
