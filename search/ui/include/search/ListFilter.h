#pragma once
// The search box of the aircraft list's toolbar. As the user types (coalesced by a short
// timer), the list shows only the variations of the whole catalogue whose search line holds
// every typed word, grouped by aircraft in the current style; the counter label says how many
// of how many are listed. An emptied box (Escape, its clear button, or deleting the text)
// reports cleared(), and the window lists again what the tree selection lists.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/Command.h"

class QAction;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace hb {

namespace search { class SearchIndex; }

class ListFilter : public Command {
  Q_OBJECT

 public:
  static constexpr int kDelayMs = 80;

  // The box (objectName "searchBox"): placeholder and accessible name "Search", clear button,
  // at most search::kMaxQueryChars characters.
  static QLineEdit* MakeSearchBox(QWidget* parent);
  // The magnifier beside the box: it triggers find (the box takes the focus).
  static QToolButton* MakeSearchButton(QWidget* parent, QAction* find);

  // Where the hits are shown (the aircraft list): only the given (section, variation) pairs,
  // returning how many items are listed; or every item again.
  struct Target {
    std::function<int(const std::vector<std::pair<int, int>>&)> showOnly;
    std::function<void()> showEvery;
  };

  // index: the catalogue's, which a build fills in place.
  ListFilter(QLineEdit* box, QLabel* counter, Target list, const search::SearchIndex& index,
             QObject* parent = nullptr);

  // Runs the pending filter now (the timer's work).
  void Apply();
  // Empties the box without listing anything (the list was refilled from elsewhere).
  void Reset();
  bool Active() const { return active_; }
  // A filter run is waiting for the typing to pause.
  bool Pending() const;
  // Focuses the box and selects its text (Ctrl+F).
  void Focus();
  // "Search" (Ctrl+F); the window shows the list page, then Focus().
  QAction* findAction() const { return find_; }

 Q_SIGNALS:
  void filtered(int listed, int total);
  void cleared();
  // Down in the box: the list below is to take the focus.
  void downFromBox();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* box_;
  QLabel* counter_;
  Target list_;
  const search::SearchIndex& index_;
  QTimer* timer_;
  QAction* find_;
  bool active_ = false;
  // The last run's words and hits: typing on only looks among those hits.
  std::vector<std::string> lastWords_;
  std::vector<std::uint32_t> lastHits_;
};

}  // namespace hb
