#include "search/ListFilter.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "common/Icons.h"
#include "search/SearchIndex.h"

namespace hb {

QLineEdit* ListFilter::MakeSearchBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QStringLiteral("searchBox"));
  box->setPlaceholderText(tr("Search"));
  box->setAccessibleName(tr("Search"));
  box->setToolTip(tr("Search the whole catalogue: title, airline, registration, "
                                 "type, texture folder (Ctrl+F)"));
  box->setClearButtonEnabled(true);
  // The clear button is a tool button of the box's own, named for screen readers.
  for (QToolButton* clear : box->findChildren<QToolButton*>()) {
    clear->setAccessibleName(tr("Clear search"));
    clear->setToolTip(tr("Clear search (Escape)"));
  }
  // A paste longer than a query is cut where the search stops reading, so what is searched is
  // what is shown.
  box->setMaxLength(search::kMaxQueryChars);
  box->setMaximumWidth(320);
  box->setMinimumWidth(200);
  return box;
}

QToolButton* ListFilter::MakeSearchButton(QWidget* parent, QAction* find) {
  // The magnifier does what its name says (Ctrl+F: into the box), rather than standing there
  // disabled for a screen reader to find.
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("SearchButton"));
  button->setIcon(icons::Magnifier());
  button->setAccessibleName(tr("Search"));
  button->setToolTip(tr("Search (Ctrl+F)"));
  button->setFocusPolicy(Qt::NoFocus);  // the box beside it takes the focus
  if (find) QObject::connect(button, &QToolButton::clicked, find, &QAction::trigger);
  return button;
}

ListFilter::ListFilter(QLineEdit* box, QLabel* counter, Target list,
                       const search::SearchIndex& index, QObject* parent)
    : Command({}, parent),
      box_(box),
      counter_(counter),
      list_(std::move(list)),
      index_(index),
      timer_(new QTimer(this)) {
  find_ = new QAction(tr("Search"), this);
  find_->setObjectName(QStringLiteral("actFind"));
  find_->setShortcut(QKeySequence::Find);
  // The window's shortcut; the magnifier and the box stand in the list's toolbar.
  Place(find_, {{Spot::Window, 10}});
  PlaceWidget([this](QWidget* bar) { return MakeSearchButton(bar, find_); }, {{Spot::ListToolBar, 10}});
  PlaceWidget([this](QWidget*) { return box_; }, {{Spot::ListToolBar, 11}});
  // Keystrokes within the delay make one filter run, so typing never waits for the list.
  timer_->setSingleShot(true);
  timer_->setInterval(kDelayMs);
  connect(timer_, &QTimer::timeout, this, &ListFilter::Apply);
  connect(box_, &QLineEdit::textChanged, timer_, qOverload<>(&QTimer::start));
  box_->installEventFilter(this);
  if (counter_) counter_->hide();
}

void ListFilter::Apply() {
  timer_->stop();
  const std::vector<std::string> words = search::QueryWords(box_->text());
  if (words.empty()) {
    if (!active_) return;
    active_ = false;
    lastWords_.clear();
    lastHits_.clear();
    if (counter_) counter_->hide();
    list_.showEvery();
    Q_EMIT cleared();
    return;
  }
  const search::SearchIndex& index = index_;
  std::vector<std::uint32_t> hits = active_ && search::Narrows(words, lastWords_)
                                        ? index.MatchWithin(words, lastHits_)
                                        : index.Match(words);
  active_ = true;
  std::vector<std::pair<int, int>> variations;
  variations.reserve(hits.size());
  for (std::uint32_t e : hits) {
    const search::SearchIndex::Ref r = index.At(e);
    variations.emplace_back(r.sectionIndex, r.variationIndex);
  }
  lastWords_ = words;
  lastHits_ = std::move(hits);
  const int listed = list_.showOnly(variations);
  const int total = int(index.Size());
  if (counter_) {
    counter_->setText(tr("%1 of %2 variations listed").arg(listed).arg(total));
    counter_->show();
  }
  Q_EMIT filtered(listed, total);
}

bool ListFilter::Pending() const { return timer_->isActive(); }

void ListFilter::Reset() {
  timer_->stop();
  {
    const QSignalBlocker block(box_);
    box_->clear();
  }
  active_ = false;
  lastWords_.clear();
  lastHits_.clear();
  if (counter_) counter_->hide();
}

void ListFilter::Focus() {
  box_->setFocus(Qt::ShortcutFocusReason);
  box_->selectAll();
}

bool ListFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !box_->text().isEmpty()) {
    box_->clear();
    Apply();  // at once: nothing to coalesce
    return true;
  }
  if (watched == box_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    if (Pending()) Apply();  // the list shows what was typed
    Q_EMIT downFromBox();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace hb
