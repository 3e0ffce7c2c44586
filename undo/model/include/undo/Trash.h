#pragma once
// The desktop's trash (the freedesktop trash on Linux, the recycle bin on Windows), and the way
// back out of it for undo.
#include <QString>
#include <optional>

namespace hb::undo {

// Moves a file or folder to the trash; the absolute path it now has there, or nullopt with the
// reason in *why, nothing moved. On Linux the trash's folders are made when missing (mode
// 0700), its note about the entry is written before the entry moves, and a trash that cannot
// take it (a full disk, a Trash/info that is no folder, a trash on another drive) refuses
// after a few tries. Asks files::WriteAllowed() before it writes its note (the test seam).
std::optional<QString> MoveToTrash(const QString& path, QString* why = nullptr);

// Puts back what MoveToTrash moved: inTrash goes to original again (never over something that
// is there now) and the trash's note about it goes too. False with the reason in *why.
// Asks files::WriteAllowed(original) first. keepNote: the note stays (DropTrashNote() later), so
// that the move can still be taken back by the same call with the paths swapped.
bool RestoreFromTrash(const QString& inTrash, const QString& original, QString* why = nullptr,
                      bool keepNote = false);
// Moves a file or folder to a path where nothing stands, never over anything (also when
// something arrives there meanwhile). False with the reason in *why, nothing moved. Asks
// files::WriteAllowed(to) first.
bool MoveNoReplace(const QString& from, const QString& to, QString* why = nullptr);

// Removes the trash's note about an entry that has left it.
void DropTrashNote(const QString& inTrash);

}  // namespace hb::undo
