#pragma once
// What the shared part of the file helpers needs from each platform (files_posix.cpp,
// files_win.cpp). Not installed; only the files library sees it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"

namespace hb::files::detail {

// Next character of a file name in the platform's 8-bit file-name text (UTF-8; on Windows
// bytes outside UTF-8 as the ANSI code page, or that code page alone), as a Unicode code point. Bytes that decode to nothing stand for
// themselves in the low-surrogate block (0xDC00 + byte), so any byte string orders totally.
char32_t NextNameChar(std::string_view s, std::size_t& i);
// The same for UTF-8 text on every platform.
char32_t NextUtf8Char(std::string_view s, std::size_t& i);

bool IsDelimiter(char c);
inline constexpr char kPosixDelimiter = '/';
char Delimiter();  // the one written between components

// Length of the root of a path ("/" on Linux; "C:\", "C:", "\\server\share\" or "\" on
// Windows): the part that is not made of names to match.
std::size_t RootLength(std::string_view path);

bool Exists(const std::string& path);  // anything at all, links not followed
// Entry names of a folder, unsorted, without "." and ".."; empty when it cannot be listed.
std::vector<std::string> ListNames(const std::string& folder);

// Raises WriteError when the test seam refuses a write of `path`.
void CheckWriteFault(const std::string& path);

// The n-th name to try for a temporary of the file `name` in its folder (an OwnedName).
std::string TemporaryName(std::string_view name, unsigned n);
// Removes the temporaries and lock files in `folder` (with its delimiter, or empty) that a
// writer killed left: ours by name, nobody holding them, their writer gone.
void RemoveStaleTemporaries(const std::string& folder);
// Raises ChangedError when `check` refuses what `path` holds now.
void CheckUnchanged(const std::string& path, const WriteCheck& check);

}  // namespace hb::files::detail
