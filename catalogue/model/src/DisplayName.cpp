/*
 * Builds the names shown for aircraft from configuration texts: one joins two texts and softens a
 * first one written in capitals, the other strings together three attributes of a variation's
 * node.
 */
#include "catalogue/DisplayName.h"

#include "aircraftcfg/Paths.h"
#include "catalogue/NodeTree.h"

namespace hb {
namespace {

// Only A-Z / a-z change: names must not depend on the user's locale.
QChar AsciiUpper(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
}
QChar AsciiLower(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
}

}  // namespace

// Digits and blanks pass as well, and so does an empty text; the caller's length test keeps that
// from mattering.
bool IsAllCaps(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ')) return false;
  }
  return true;
}

QString MakeDisplayName(const QString& first, const QString& second) {
  QString s = aircraftcfg::TrimBlanks(first);
  // Three characters or fewer stay as they are, so "IBM" is kept, while "MCDONNELL DOUGLAS"
  // becomes "Mcdonnell Douglas" and then "McDonnell Douglas".
  if (IsAllCaps(s) && s.size() > 3) {
    s[0] = AsciiUpper(s.at(0));
    for (qsizetype i = 1; i < s.size(); ++i) s[i] = AsciiLower(s.at(i));
    s = aircraftcfg::TrimBlanks(s);
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
      if (s.at(i) == u' ') s[i + 1] = AsciiUpper(s.at(i + 1));
    }
    s.replace(QStringLiteral("Mcd"), QStringLiteral("McD"), Qt::CaseSensitive);
  }
  // The outer trim removes the joining blank when either part is empty.
  return aircraftcfg::TrimBlanks(s + u' ' + aircraftcfg::TrimBlanks(second));
}

QString VariationCaption(const TreeNode* variation) {
  const auto attr = [variation](const char16_t* name) {
    return QString::fromStdU16String(variation->AttributeValue(name));
  };
  return attr(u"ui_manufacturer") + u' ' + attr(u"ui_type") + u' ' + attr(u"ui_variation");
}

}  // namespace hb
