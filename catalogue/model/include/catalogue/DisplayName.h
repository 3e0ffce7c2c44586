#pragma once
// Display-name rule: a name written in capitals (more than three characters) becomes
// capitalised words ("MCDONNELL DOUGLAS" -> "McDonnell Douglas"); the second text is joined
// with one blank.
#include <QString>

namespace hb {

// True when every character is A-Z, 0-9 or a space; true for empty text.
bool IsAllCaps(const QString& text);
// Trims first (characters of code 32 or less), capitalises it word by word when it is all
// capitals and longer than three characters, then joins the trimmed second text with a blank.
QString MakeDisplayName(const QString& first, const QString& second);

class TreeNode;
// A variation's caption: its ui_manufacturer, ui_type and ui_variation joined with blanks.
QString VariationCaption(const TreeNode* variation);

}  // namespace hb
