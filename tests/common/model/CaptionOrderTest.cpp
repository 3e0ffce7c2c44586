#include <gtest/gtest.h>

#include <QStringList>

#include "common/CaptionOrder.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace hb {
namespace {

QStringList Sorted(QStringList captions) {
  const CaptionOrder order;
  const std::vector<int> positions =
      order.SortedPositions(int(captions.size()), [&](int i) { return captions.at(i); });
  QStringList out;
  for (int p : positions) out << captions.at(p);
  return out;
}

TEST(CaptionOrderTest, SortsLikeAWordSort) {
  const struct {
    const char* name;
    QStringList input;
    QStringList expected;
  } cases[] = {
      {"hyphen nearly ignored, plain form first",
       {"cop", "co-op", "coop", "coops", "cooper"},
       {"coop", "co-op", "cooper", "coops", "cop"}},
      {"apostrophe nearly ignored", {"cants", "can't", "cant"}, {"cant", "can't", "cants"}},
      {"lower case just before its capital",
       {"Boeing", "boeing", "Airbus", "airbus", "beech"},
       {"airbus", "Airbus", "beech", "boeing", "Boeing"}},
      {"digits before letters, compared as text",
       {"A9", "A10", "AB", "A 1"},
       {"A 1", "A10", "A9", "AB"}},
      {"a space is significant",
       {"Boeing 737", "Boeing737", "Boeing  737"},
       {"Boeing  737", "Boeing 737", "Boeing737"}},
      {"equal captions keep their order", {"b", "a#1", "b", "a"}, {"a", "a#1", "b", "b"}},
      {"empty first", {"x", "", "-"}, {"", "-", "x"}},
      {"accents after the plain letter",
       {"\u00e9clair", "eclair", "ecluse"},
       {"eclair", "\u00e9clair", "ecluse"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sorted(c.input), c.expected)
        << c.name << ": " << Sorted(c.input).join('|').toStdString();
  }
}

TEST(CaptionOrderTest, PairwiseCompareAgreesWithKeys) {
  const CaptionOrder order;
  const QStringList words = {"co-op", "coop", "Coop", "can't",         "cant", "A10",  "A9",
                             "",      "zulu", "Zulu", "\u00e9t\u00e9", "ete",  "b-52", "B52"};
  for (const QString& a : words) {
    for (const QString& b : words) {
      const int pair = order.Compare(a, b);
      const int keyed = CaptionOrder::Compare(order.MakeKey(a), order.MakeKey(b));
      EXPECT_EQ(pair, keyed) << a.toStdString() << " vs " << b.toStdString();
      EXPECT_EQ(pair, -order.Compare(b, a)) << a.toStdString() << " vs " << b.toStdString();
      if (a != b) {
        EXPECT_NE(pair, 0) << a.toStdString() << " vs " << b.toStdString();
      }
    }
  }
}

TEST(CaptionOrderTest, UsesAWordOrderUnderTheCLocale) {
  // Under C a collator would put every capital before every lower-case letter.
  QLocale::setDefault(QLocale::c());
  const CaptionOrder order;
  EXPECT_LT(order.Compare("apple", "Banana"), 0);
  EXPECT_NE(order.Locale().language(), QLocale::C);
  QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace hb
