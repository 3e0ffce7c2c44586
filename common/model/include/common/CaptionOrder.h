#pragma once
// The order in which the lists keep their captions: a locale-aware word order.
// Case-sensitive (a lower-case letter sorts just before its capital), hyphens and apostrophes
// nearly ignored (coop and co-op stand side by side, the form without them first), every other
// character significant. Uses the user's locale, English when the user's is C (a C collator
// would compare code points). Reentrant, not thread-safe: one object per thread.
#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>
#include <vector>

namespace hb {

class CaptionOrder {
 public:
  // Precomputed form of one caption, for sorting many at once.
  struct Key {
    QCollatorSortKey collated;  // of the caption without '-' and '\''
    qsizetype removed = 0;      // how many '-' and '\'' were taken out
    QString text;               // the caption itself, last tie-break
  };

  CaptionOrder();
  explicit CaptionOrder(const QLocale& locale);

  QLocale Locale() const { return collator_.locale(); }

  // Negative, zero or positive as a sorts before, with or after b.
  int Compare(const QString& a, const QString& b) const;
  Key MakeKey(const QString& caption) const;
  static int Compare(const Key& a, const Key& b);

  // Positions 0..count-1 in ascending caption order; equal captions keep their order.
  // captionAt(i) gives the caption at position i.
  template <class CaptionAt>
  std::vector<int> SortedPositions(int count, CaptionAt captionAt) const {
    std::vector<Key> keys;
    keys.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) keys.push_back(MakeKey(captionAt(i)));
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
      return Compare(keys[std::size_t(a)], keys[std::size_t(b)]) < 0;
    });
    return order;
  }

 private:
  QCollator collator_;
};

}  // namespace hb
