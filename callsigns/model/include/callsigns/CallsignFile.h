#pragma once
// The airline callsign file: opaque lines, read as 8-bit text (CR LF, lone CR and lone LF end
// a line; a last line without a line end is a line; a zero byte stays inside its line), and
// written whole with CR LF after every line, through a temporary file and a rename.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>

#include "text/textcodec.h"

namespace hb::undo {
class FileStep;
}

namespace hb::callsigns {

struct CallsignText {
  QStringList lines;
  text::Encoding encoding = text::Encoding::Windows1252;
  bool asciiOnly = true;  // the file held no byte above 127
  bool bom = false;       // a UTF-8 byte-order mark stood before the first line
};

CallsignText SplitLines(std::string_view bytes);
// Every line followed by CR LF, in the text's encoding; a file of plain ASCII takes UTF-8 for
// lines Windows-1252 cannot hold, so nothing typed becomes a question mark.
// A byte-order mark the file began with (bom) is written again before the first line.
std::string JoinLines(const QStringList& lines, text::Encoding& encoding, bool asciiOnly,
                      bool bom = false);

// Real callsign files hold a few thousand lines (well under a megabyte); a larger file is no
// callsign file and is not read.
inline constexpr std::uint64_t kMaxFileSize = 4u << 20;

enum class Load { Read, Unreadable, TooLarge };
// Anything but Read leaves an empty text: the file is missing, unreadable, or larger than
// kMaxFileSize.
Load LoadFile(const QString& path, CallsignText& out);
// Throws hb::files::WriteError when the file cannot be written; the old file stays intact.
// step (may be null) keeps the old file for undo first; one that cannot be kept refuses the
// write (WriteError too).
void WriteFile(const QString& path, const QStringList& lines, text::Encoding& encoding,
               bool asciiOnly, bool bom = false, undo::FileStep* step = nullptr);

// Group of an entry: 1..26 for a first character a-z / A-Z (ASCII rule), otherwise 27.
int GroupOf(const QString& caption);

inline constexpr int kOtherGroup = 27;

}  // namespace hb::callsigns
