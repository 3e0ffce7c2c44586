#include "callsigns/CallsignFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "files/files.h"
#include "text/inilines.h"
#include "undo/FileStep.h"

namespace hb::callsigns {

CallsignText SplitLines(std::string_view bytes) {
  CallsignText out;
  out.encoding = text::DetectEncoding(bytes);  // a byte-order mark alone makes it UTF-8
  out.bom = text::HasUtf8Bom(bytes);
  const std::string_view body = text::WithoutUtf8Bom(bytes);
  out.asciiOnly = std::all_of(body.begin(), body.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  ini::ForEachLine(bytes, [&](const ini::IniLine& line) {
    out.lines << QString::fromStdU16String(
        text::Decode(bytes.substr(line.start, line.contentEnd - line.start), out.encoding));
  });
  return out;
}

std::string JoinLines(const QStringList& lines, text::Encoding& encoding, bool asciiOnly,
                      bool bom) {
  if (encoding == text::Encoding::Windows1252 && asciiOnly) {
    for (const QString& line : lines) {
      if (!text::Unencodable(line.toStdU16String(), encoding).empty()) {
        encoding = text::Encoding::Utf8;
        break;
      }
    }
  }
  std::string out(bom ? text::kUtf8Bom : std::string_view());
  for (const QString& line : lines) {
    out += text::Encode(line.toStdU16String(), encoding);
    out += "\r\n";
  }
  return out;
}

Load LoadFile(const QString& path, CallsignText& out) {
  out = CallsignText{};
  const std::string native = QFile::encodeName(path).toStdString();
  const auto bytes = files::ReadFile(native, kMaxFileSize);
  if (!bytes) {
    // Told apart only for the log; either way nothing was read.
    const QFileInfo info(path);
    return info.isFile() && std::uint64_t(info.size()) > kMaxFileSize ? Load::TooLarge
                                                                      : Load::Unreadable;
  }
  out = SplitLines(*bytes);
  return Load::Read;
}

void WriteFile(const QString& path, const QStringList& lines, text::Encoding& encoding,
               bool asciiOnly, bool bom, undo::FileStep* step) {
  const std::string native = QFile::encodeName(path).toStdString();
  const std::string bytes = JoinLines(lines, encoding, asciiOnly, bom);
  QString why;
  if (step && !step->Begin({path}, &why))
    throw files::WriteError(native, "the undo step cannot be kept (" + why.toStdString() + ")");
  try {
    files::AtomicWriteFile(native, bytes);
  } catch (...) {
    if (step) step->Drop();
    throw;
  }
  if (step) step->Finish();
}

int GroupOf(const QString& caption) {
  if (caption.isEmpty()) return kOtherGroup;
  char16_t c = caption[0].unicode();
  if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  if (c >= u'A' && c <= u'Z') return c - 64;
  return kOtherGroup;
}

}  // namespace hb::callsigns
