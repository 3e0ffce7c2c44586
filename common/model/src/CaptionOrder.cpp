#include "common/CaptionOrder.h"

namespace hb {
namespace {

QLocale CollationLocale() {
  const QLocale user;
  // Under C a collator compares code points: 'Z' before 'a'. English gives the word order.
  if (user.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
  return user;
}

QString Stripped(const QString& text, qsizetype* removed) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == u'-' || c == u'\'') continue;
    out.append(c);
  }
  if (removed) *removed = text.size() - out.size();
  return out;
}

int Sign(qsizetype v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

CaptionOrder::CaptionOrder() : CaptionOrder(CollationLocale()) {}

CaptionOrder::CaptionOrder(const QLocale& locale) : collator_(locale) {
  collator_.setCaseSensitivity(Qt::CaseSensitive);
  collator_.setNumericMode(false);
  // Spaces and other punctuation stay significant; only '-' and '\'' are taken out by hand.
  collator_.setIgnorePunctuation(false);
}

int CaptionOrder::Compare(const QString& a, const QString& b) const {
  qsizetype ra = 0, rb = 0;
  const int c = collator_.compare(Stripped(a, &ra), Stripped(b, &rb));
  if (c != 0) return Sign(c);
  if (ra != rb) return ra < rb ? -1 : 1;
  return Sign(a.compare(b));
}

CaptionOrder::Key CaptionOrder::MakeKey(const QString& caption) const {
  qsizetype removed = 0;
  QCollatorSortKey collated = collator_.sortKey(Stripped(caption, &removed));
  return Key{std::move(collated), removed, caption};
}

int CaptionOrder::Compare(const Key& a, const Key& b) {
  const int c = a.collated.compare(b.collated);
  if (c != 0) return Sign(c);
  if (a.removed != b.removed) return a.removed < b.removed ? -1 : 1;
  return Sign(a.text.compare(b.text));
}

}  // namespace hb
