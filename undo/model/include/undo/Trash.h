#pragma once
// The desktop's trash (the freedesktop trash on Linux, the recycle bin on Windows), and the way
// back out of it for undo.
#include <QString>
#include <optional>

namespace hb::undo {

// Moves a file or folder to the trash; the path it now has there, or nullopt with the reason
// in *why.
std::optional<QString> MoveToTrash(const QString& path, QString* why = nullptr);

// Puts back what MoveToTrash moved: inTrash goes to original again (never over something that
// is there now) and the trash's note about it goes too. False with the reason in *why.
bool RestoreFromTrash(const QString& inTrash, const QString& original, QString* why = nullptr);

}  // namespace hb::undo
