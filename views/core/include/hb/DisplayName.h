#pragma once
// Display-name rule: a name written in capitals (more than three characters) becomes
// capitalised words ("MCDONNELL DOUGLAS" -> "McDonnell Douglas"); the second text is joined
// with one blank.
#include <QString>

namespace hb {

bool IsAllCaps(const QString& text);
QString MakeDisplayName(const QString& first, const QString& second);

}  // namespace hb
