#pragma once
// A variation's new thumbnail made from a picture the user chose.
#include <QSize>
#include <QString>

namespace hb {

struct ThumbnailRecord;
namespace undo {
class FileStep;
}

namespace pages {

// The longer side becomes 200 pixels, the other scales with it (integer division), and no
// side is less than 1 pixel. Both sides of picture must be at least 1.
QSize NewThumbnailSize(QSize picture);

// True when record.ThumbnailFile lies inside the aircraft's own folder (record.Folder), both
// resolved to their canonical paths: a texture value climbing out with "../" is refused. A
// texture folder that does not exist is outside too (nothing can be written there).
bool ThumbnailInsideAircraftFolder(const ThumbnailRecord& record);

// Refuses (false) a thumbnail outside the aircraft folder, as above. Otherwise decodes source
// as a JPEG, scales it by NewThumbnailSize and writes it as a baseline colour JPEG of quality 90
// to record.ThumbnailFile, atomically: on any failure (no JPEG, missing folder, refused write)
// the old file stays as it was. True when written. step (may be null) keeps the old picture
// for undo before the write; a step that cannot be kept refuses, with the reason in *why.
bool ReplaceThumbnail(const QString& source, const ThumbnailRecord& record,
                      undo::FileStep* step = nullptr, QString* why = nullptr);

}  // namespace pages
}  // namespace hb
