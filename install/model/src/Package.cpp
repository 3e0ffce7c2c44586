// Archives are read twice: once to list and check every entry (and keep the small texts), once
// to write the chosen folders. Nothing from the first pass is trusted in the second: every
// name is checked again, must be one the listing saw, and may not unpack past its listed size.
#include "install/Package.h"

#include <archive.h>
#include <archive_entry.h>

#include <QLocale>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

#include "aircraftcfg/Vocabulary.h"
#include "files/fileio.h"
#include "files/files.h"
#include "text/textcodec.h"

namespace hb::install {
namespace {

namespace io = files::io;
// Serves both as the read block size given to libarchive and as the length of the copy buffers, so
// one read into those buffers brings at most 65536 bytes.
constexpr std::size_t kBlock = 1 << 16;

// Makes a name fit for a message: each byte below 32, and 127, becomes \x and two hex digits, so a
// line feed (10) gives high half 0 and low half 10, written \x0A. The loop variable is unsigned
// because bytes of 128 and up, as UTF-8 uses, could be negative as plain char and would be escaped
// too.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 32 || c == 127) {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// The C locale keeps the text the same whatever the user's settings; 1048576 gives "1.00 MiB".
std::string SizeText(std::uint64_t bytes) {
  return QLocale::c().formattedDataSize(qint64(bytes)).toStdString();
}

// Only the last part of the path counts, and it is folded before it is compared with the
// lower-case endings. A name that is nothing but ".cfg" does not match an ending, while one that
// starts with "readme" counts whatever its ending.
bool IsTextName(const std::string& path) {
  const std::string name = aircraftcfg::FoldedName(files::FileNamePart(path));
  auto ends = [&](const char* ext) {
    const std::string e(ext);
    return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".cfg") || ends(".txt") || ends(".ini") || name.starts_with("readme");
}

// Strictly below: a folder is not below itself, and the empty folder stands for the whole package.
// The test for '/' right after the prefix keeps "a/bc" from counting as below "a/b"; the length is
// compared first so that this index exists.
bool Below(const std::string& path, const std::string& folder) {
  if (folder.empty()) return true;
  return path.size() > folder.size() && path[folder.size()] == '/' &&
         path.compare(0, folder.size(), folder) == 0;
}

// Call it only when Below() holds for the same pair, since it cuts by length without comparing.
// "a/b/c.cfg" under "a/b" loses 3 + 1 characters and gives "c.cfg".
std::string Relative(const std::string& path, const std::string& folder) {
  return folder.empty() ? path : path.substr(folder.size() + 1);
}

// archive_read_free() also closes an archive that is still open, so a throw in the middle of a
// pass releases the file as well.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// The formats are switched on one by one, so a file of another kind fails to open, while any
// compression filter around them is accepted, such as gzip around tar.
ArchivePtr OpenArchive(const std::string& path) {
  ArchivePtr a(archive_read_new());
  if (!a) throw Refused("The archive cannot be read (out of memory).");
  archive_read_support_filter_all(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), kBlock) != ARCHIVE_OK) {
    // The error text belongs to the archive object, so it is copied into the message before
    // unwinding frees the archive.
    const char* err = archive_error_string(a.get());
    throw Refused("\"" + path + "\" is no archive that can be read (zip, 7z, rar or tar)" +
                  (err ? std::string(": ") + err : std::string()) + ".");
  }
  return a;
}

[[noreturn]] void RefuseEncrypted(const std::string& path) {
  throw Refused("\"" + path +
                "\" is encrypted. Unpack it with its password first, then "
                "install from the folder.");
}

// Turns a libarchive failure into Refused. The encryption flag is asked first, then the error
// text, so that a password problem gets the message that tells the user what to do.
[[noreturn]] void RefuseRead(archive* a, const std::string& path) {
  if (archive_read_has_encrypted_entries(a) > 0) RefuseEncrypted(path);
  const char* err = archive_error_string(a);
  const std::string why = err ? err : "unknown error";
  // The first letters are left out so that both the capitalised and the lower-case spelling match.
  if (why.find("ncrypt") != std::string::npos || why.find("assphrase") != std::string::npos)
    RefuseEncrypted(path);
  throw Refused("\"" + path + "\" cannot be read: " + why + ".");
}

// The entry's name as UTF-8: libarchive's conversion, else the raw bytes (UTF-8 when valid,
// otherwise Windows-1252, as the rest of the program reads 8-bit names).
std::string RawName(archive_entry* e) {
  if (const char* u = archive_entry_pathname_utf8(e)) return u;
  const char* raw = archive_entry_pathname(e);
  // A missing name becomes an empty one, which CheckedEntryName() refuses.
  if (!raw) return {};
  const std::string bytes(raw);
  if (text::IsValidUtf8(bytes)) return bytes;
  return text::ToUtf8(text::Decode(bytes, text::Encoding::Windows1252));
}

// The rules and running totals of one listing. ListArchive() and ListFolder() both feed it, so
// archives and folders meet the same limits. It writes straight into the entries and texts it was
// given and holds only references, so it must not outlive them.
class Lister {
 public:
  Lister(const std::string& path, const Limits& limits, std::vector<PackageEntry>& entries,
         std::map<std::string, std::string>& texts, const std::atomic<bool>* cancel)
      : path_(path), limits_(limits), entries_(entries), texts_(texts), cancel_(cancel) {}

  // Throws instead of returning a flag, so that a cancel leaves nested loops and the folder
  // recursion at once.
  void CheckCancel() const {
    if (cancel_ && cancel_->load()) throw Refused("Cancelled. Nothing was installed.");
  }

  // Checks one entry; returns its checked path.
  std::string Add(const std::string& raw, bool isDir, std::uint64_t size) {
    std::string why;
    auto name = CheckedEntryName(raw, &why);
    if (!name)
      throw Refused("\"" + path_ + "\" holds an unsafe name \"" + Printable(raw) + "\": " + why +
                    ".");
    if (name->empty()) return {};  // the package's own top ("./")
    // Depth counts the parts of the path, the file's own name included: "a/b/c.cfg" has two
    // slashes and so depth 3.
    std::size_t depth = 1;
    for (char c : *name) depth += c == '/';
    if (depth > limits_.depth)
      throw Refused("\"" + path_ + "\" nests folders deeper than " + std::to_string(limits_.depth) +
                    " levels.");
    // Counts the names that arrive, so repeated folder entries use up the limit too.
    if (++count_ > limits_.entries)
      throw Refused("\"" + path_ + "\" holds more than " + std::to_string(limits_.entries) +
                    " entries.");
    if (!isDir && size > limits_.entrySize)
      throw Refused("\"" + path_ + "\" holds \"" + *name + "\" of " + SizeText(size) +
                    ", past the bound of " + SizeText(limits_.entrySize) + " for one file.");
    // The bound for one file has been tested before, so each step adds at most that much and the
    // sum is checked before the next one.
    total_ += isDir ? 0 : size;
    if (total_ > limits_.total)
      throw Refused("\"" + path_ + "\" unpacks to more than " + SizeText(limits_.total) + ".");
    // Names compare as Windows compares them (Wine too): letter case ignored, beyond A-Z.
    const std::u32string folded = files::FoldedName(*name);
    // Parents are folders, implied or not.
    for (std::size_t p = name->find('/'); p != std::string::npos; p = name->find('/', p + 1))
      AddFolder(name->substr(0, p));
    if (isDir) {
      AddFolder(*name);
    } else {
      // The map keeps the first spelling, which tells two refusals apart: "Readme.txt" after
      // "README.TXT" is a clash of letter case, while the same spelling again, or a file where a
      // folder stands, is a name used twice.
      const auto known = files_.find(folded);
      if (known != files_.end() && known->second != *name)
        throw Refused("\"" + path_ + "\" holds \"" + known->second + "\" and \"" + *name +
                      "\", which differ only in letter case: Windows and the simulator would "
                      "keep one of them.");
      if (known != files_.end() || folders_.count(folded))
        throw Refused("\"" + path_ + "\" names \"" + *name + "\" twice.");
      files_.emplace(folded, *name);
      entries_.push_back({*name, false, size});
    }
    return *name;
  }

  // Whether a text of this size may still be kept.
  bool Room(std::uint64_t size) const {
    // For an unknown size, ListArchive() passes 0 first to learn whether the total still has
    // space, and asks again once the bytes are counted.
    return size <= limits_.textSize && textBytes_ + size <= limits_.textTotal;
  }
  void Keep(const std::string& name, std::string text) {
    textBytes_ += text.size();
    texts_[name] = std::move(text);
  }
  // An empty name is the package's own top, which has no entry to record.
  void TooLarge(const std::string& name, std::uint64_t size) {
    if (!name.empty()) large_[name] = size;
  }
  std::map<std::string, std::uint64_t> large_;

 private:
  // A folder may be named any number of times, by itself or through its contents; the first
  // spelling makes the entry and later ones add nothing. A file already under that name is
  // refused, so "a" as a file followed by "a/b" fails here; the opposite order is caught in Add().
  void AddFolder(const std::string& name) {
    const std::u32string folded = files::FoldedName(name);
    if (files_.count(folded)) throw Refused("\"" + path_ + "\" names \"" + name + "\" twice.");
    if (folders_.insert(folded).second) entries_.push_back({name, true, 0});
  }

  // A reference, since Package::Open() may replace the path by its resolved form after the Lister
  // is built, and messages then show the new one.
  const std::string& path_;
  const Limits& limits_;
  std::vector<PackageEntry>& entries_;
  std::map<std::string, std::string>& texts_;
  const std::atomic<bool>* cancel_;
  std::map<std::u32string, std::string> files_;  // folded name -> as spelled
  std::set<std::u32string> folders_;
  std::size_t count_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t textBytes_ = 0;
};

// For each entry, encryption, links and odd types are refused before data is read, and the data is
// read before Add(), because some sizes are known only by counting.
void ListArchive(const std::string& path, const Limits& limits, Lister& lister) {
  ArchivePtr a = OpenArchive(path);
  archive_entry* e = nullptr;
  std::vector<char> buf(kBlock);
  for (;;) {
    lister.CheckCancel();
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    // libarchive's codes fall with severity, so warnings pass here and only failures below them
    // end the listing.
    if (r < ARCHIVE_WARN) RefuseRead(a.get(), path);
    if (archive_entry_is_encrypted(e)) RefuseEncrypted(path);
    const std::string raw = RawName(e);
    if (archive_entry_hardlink(e) || archive_entry_symlink(e) ||
        archive_entry_filetype(e) == AE_IFLNK)
      throw Refused("\"" + path + "\" holds a link (\"" + Printable(raw) +
                    "\"). Links are never installed: they could point out of the aircraft folder.");
    const auto type = archive_entry_filetype(e);
    if (type != AE_IFREG && type != AE_IFDIR)
      throw Refused("\"" + path + "\" holds \"" + Printable(raw) +
                    "\", which is no file or folder.");
    const bool isDir = type == AE_IFDIR;
    const bool sized = archive_entry_size_is_set(e);
    // libarchive's size is signed; a negative one is raised to 0 before the cast, which would
    // otherwise turn it into a huge number.
    std::uint64_t size = sized ? std::uint64_t(std::max<la_int64_t>(0, archive_entry_size(e))) : 0;
    const bool wantText = !isDir && IsTextName(raw) && lister.Room(sized ? size : 0);
    std::string text;
    // Data is read only for a text worth keeping or for a file without a stated size. For others
    // the next header call skips the data.
    if (!isDir && (!sized || wantText)) {
      // Without a stated size the data are counted (and bounded) here.
      std::uint64_t got = 0;
      for (;;) {
        lister.CheckCancel();
        const la_ssize_t n = archive_read_data(a.get(), buf.data(), buf.size());
        if (n < 0) RefuseRead(a.get(), path);
        if (n == 0) break;
        got += std::uint64_t(n);
        // Tested after each block, so an entry without a stated size cannot unpack without end.
        if (got > limits.entrySize) {
          throw Refused("\"" + path + "\" holds \"" + Printable(raw) + "\", which unpacks past " +
                        SizeText(limits.entrySize) + ".");
        }
        if (sized && got > size)
          throw Refused("\"" + path + "\" holds \"" + Printable(raw) +
                        "\", which unpacks past its stated size.");
        // Past the text limit, bytes are counted but no longer collected. The cut text is never
        // kept, because the final size then fails Room().
        if (wantText && got <= limits.textSize) text.append(buf.data(), std::size_t(n));
      }
      size = got;
    }
    const std::string name = lister.Add(raw, isDir, size);
    // Asked again with the counted size, which may differ from what was known before reading. A
    // text that finds no room is noted with its size instead.
    if (!name.empty() && wantText && lister.Room(size))
      lister.Keep(name, std::move(text));
    else if (!isDir && IsTextName(raw))
      lister.TooLarge(name, size);
  }
  // Whether entries are encrypted may be known only after the headers were read, so the question
  // is repeated at the end.
  if (archive_read_has_encrypted_entries(a.get()) > 0) RefuseEncrypted(path);
}

// The root stays fixed while rel grows by one part per level: root "/p", rel "a" and child "b"
// give the disk path "/p/a/b" and the entry name "a/b". The depth is checked before the folder is
// listed, which bounds the recursion.
void ListFolder(const std::string& root, const std::string& rel, std::size_t depth,
                const Limits& limits, Lister& lister) {
  if (depth > limits.depth)
    throw Refused("\"" + root + "\" nests folders deeper than " + std::to_string(limits.depth) +
                  " levels.");
  const std::string folder = rel.empty() ? root : root + "/" + rel;
  for (const files::DirEntry& d : files::ListDirectory(folder)) {
    lister.CheckCancel();
    const std::string full = folder + "/" + d.name;
    const std::string name = rel.empty() ? d.name : rel + "/" + d.name;
    // Comes before the folder test, so that a link to a folder is never entered; one pointing
    // upwards could loop.
    if (io::IsLink(full))
      throw Refused("\"" + root + "\" holds a link (\"" + Printable(name) +
                    "\"). Links are never installed: they could point out of the aircraft folder.");
    if (d.isDir) {
      lister.Add(name, true, 0);
      ListFolder(root, name, depth + 1, limits, lister);
      continue;
    }
    // Kind and size are taken from the opened file. A file that does not open counts as not
    // regular and is refused, after the descriptor, if there is one, has been closed.
    const int fd = io::OpenRead(full);
    std::uint64_t size = 0;
    const bool regular = fd >= 0 && io::IsRegular(fd, &size);
    if (fd >= 0) io::Close(fd);
    if (!regular) throw Refused("\"" + full + "\" cannot be read, or is no file.");
    const std::string checked = lister.Add(name, false, size);
    if (IsTextName(name) && lister.Room(size)) {
      // If no text comes back, the file stays listed for installing and only its text is noted as
      // not kept.
      if (auto text = files::ReadFile(full, limits.textSize))
        lister.Keep(checked, std::move(*text));
      else
        lister.TooLarge(checked, size);
    } else if (IsTextName(name)) {
      lister.TooLarge(checked, size);
    }
  }
}

// Writes files below a staging folder; every failure throws Refused.
class Writer {
 public:
  explicit Writer(const std::atomic<bool>* cancel) : cancel_(cancel) {}

  // An existing folder is fine, because Parents() asks for the same ones again and again.
  void Folder(const std::string& path) {
    if (io::MakeFolder(path) != 0 && errno != EEXIST) Fail(path);
  }
  // Goes from the outermost folder inwards and leaves out the last part: "a/b/c.cfg" makes "a",
  // then "a/b".
  void Parents(const std::string& root, const std::string& rel) {
    for (std::size_t p = rel.find('/'); p != std::string::npos; p = rel.find('/', p + 1))
      Folder(root + "/" + rel.substr(0, p));
  }
  // One file at a time: Begin(), then Write() or WriteAt(), then End() before the next Begin(), as
  // there is a single descriptor.
  void Begin(const std::string& path) {
    CheckCancel();
    if (!files::WriteAllowed(path)) {
      // Fail() builds its reason from errno, so this refusal has to set one.
      errno = EACCES;
      Fail(path);
    }
    fd_ = io::CreateNew(path);
    if (fd_ < 0) Fail(path);
    path_ = path;
  }
  void Write(const char* p, std::size_t n) {
    CheckCancel();
    // A write may take fewer bytes than asked, so the rest is tried again. A result of 0 counts as
    // failure; otherwise the loop would never end.
    while (n > 0) {
      const std::ptrdiff_t w = io::Write(fd_, p, n);
      if (w <= 0) Fail(path_);
      p += w;
      n -= std::size_t(w);
    }
  }
  // At `offset` of the file: a sparse member's blocks land where they belong, and what lies
  // between them reads as zeros.
  void WriteAt(const char* p, std::size_t n, std::uint64_t offset) {
    CheckCancel();
    while (n > 0) {
      const std::ptrdiff_t w = io::WriteAt(fd_, p, n, offset);
      if (w <= 0) Fail(path_);
      p += w;
      n -= std::size_t(w);
      offset += std::uint64_t(w);
    }
  }
  void End() {
    // The file is synced before it is closed, and a failed sync fails the install, so no folder is
    // renamed into place after one.
    const bool ok = io::Sync(fd_) == 0;
    io::Close(fd_);
    fd_ = -1;
    if (!ok) Fail(path_);
  }
  // Closes the file when something throws between Begin() and End(). In Extract() the Writer lives
  // inside the try block, so this happens before the staging folder is removed.
  ~Writer() {
    if (fd_ >= 0) io::Close(fd_);
  }

 private:
  void CheckCancel() const {
    if (cancel_ && cancel_->load()) throw Refused("Cancelled. Nothing was installed.");
  }
  [[noreturn]] void Fail(const std::string& path) const {
    throw Refused("\"" + path + "\" cannot be written: " + io::ErrorText(errno) +
                  ". Nothing was installed.");
  }
  const std::atomic<bool>* cancel_;
  int fd_ = -1;
  std::string path_;
};

// An install killed while it unpacked leaves its staging folder: the next install into that
// folder removes it, when its name proves it one of ours and its process is gone.
void RemoveStaleStaging(const std::string& parent) {
  // Names are appended to the parent without a slash, so it must come with its trailing separator.
  for (const files::DirEntry& d : files::ListDirectory(parent)) {
    // All three must hold: a real folder, no link, and an owner that is gone. The staging folder
    // of an install still running is left alone.
    if (!d.isDir || io::IsLink(parent + d.name) ||
        files::OwnerOf(d.name, files::kStagingMark, true) != files::Owner::Gone)
      continue;
    // With an error code, a leftover that cannot be removed does not stop the new install.
    std::error_code ec;
    std::filesystem::remove_all(parent + d.name, ec);  // links inside go as links
  }
}

}  // namespace

// Has three outcomes: no value for a refused name, with the reason in why if given; an empty
// string for the package's own top; otherwise a relative path joined with '/'. Both slashes
// separate and empty or "." parts vanish, so "./Foo\bar//x.cfg" becomes "Foo/bar/x.cfg".
std::optional<std::string> CheckedEntryName(const std::string& raw, std::string* why) {
  auto refuse = [&](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (raw.empty()) return refuse("an empty name");
  for (unsigned char c : raw)
    if (c < 32 || c == 127) return refuse("a control character in the name");
  if (raw[0] == '/' || raw[0] == '\\') return refuse("an absolute path");
  if (raw.find(':') != std::string::npos) return refuse("a drive letter or stream name");
  std::string out;
  std::size_t start = 0;
  // The bound includes raw.size(), so a trailing slash yields one more, empty part, which is
  // skipped; start then becomes size + 1 and the loop ends.
  while (start <= raw.size()) {
    std::size_t end = raw.find_first_of("/\\", start);
    if (end == std::string::npos) end = raw.size();
    const std::string part = raw.substr(start, end - start);
    // Moved on before the tests below, since continue would otherwise see the same part forever.
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // Refused even where it would stay inside, as in "a/../b"; nothing is resolved.
    if (part == "..") return refuse("a \"..\" that leaves the package");
    // Windows drops trailing dots and blanks: "a." and "a" would be one file there.
    if (part.back() == '.' || part.back() == ' ')
      return refuse("a part that ends in a dot or blank");
    // A device name (CON, aux.bmp) or a character Windows forbids: the simulator could not
    // open it.
    if (const std::string problem = files::WindowsNameProblem(part); !problem.empty()) {
      if (why) *why = "a part whose " + problem;
      return std::nullopt;
    }
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

Package Package::Open(const std::string& path, const Limits& limits,
                      const std::atomic<bool>* cancel) {
  Package p;
  p.path_ = path;
  p.limits_ = limits;
  Lister lister(p.path_, p.limits_, p.entries_, p.texts_, cancel);
  if (files::IsFolder(path)) {
    p.folder_ = true;
    // If the package folder itself is a link, its real path is kept, so Extract() later reads the
    // folder that was listed even if the link has been changed. If it cannot be resolved, the
    // given path stays.
    if (io::IsLink(path)) {
      const std::string real = io::CanonicalPath(path);
      p.path_ = real.empty() ? path : real;
    }
    ListFolder(p.path_, "", 1, limits, lister);
  } else {
    if (!files::IsFile(path)) throw Refused("\"" + path + "\" is neither an archive nor a folder.");
    ListArchive(path, limits, lister);
  }
  p.largeTexts_ = std::move(lister.large_);
  return p;
}

// Counts bytes and files, not folders. With "a/x" of 10 bytes, "a/b/y" of 5 and "ab/z" of 7, the
// folder "a" gives 15 and a count of 2.
std::uint64_t Package::SizeBelow(const std::string& folder, int* count) const {
  std::uint64_t total = 0;
  int n = 0;
  for (const PackageEntry& e : entries_) {
    if (e.isDir || !Below(e.path, folder)) continue;
    total += e.size;
    ++n;
  }
  if (count) *count = n;
  return total;
}

// Works in stages: check the targets and free space, fill one numbered folder per move inside a
// staging folder, then rename these into place. Nothing appears under a final name until every
// file is written, and a failure before the end takes back the renames already done.
void Package::Extract(const std::vector<Move>& moves, const std::atomic<bool>* cancel) const {
  namespace fs = std::filesystem;
  if (moves.empty()) return;
  // The first move sets the parent; one staging folder serves them all, so the others must share
  // it.
  const std::string parent = files::FolderPart(moves.front().to);
  for (const Move& m : moves) {
    if (files::FolderPart(m.to) != parent)
      throw Refused("Folders to install must share one parent.");
    // A link makes the name taken whatever it points to, even if the target is missing.
    if (files::IsFolder(m.to) || files::IsFile(m.to) || io::IsLink(m.to))
      throw Refused("\"" + m.to + "\" exists already; nothing was installed.");
  }
  if (!files::IsFolder(parent)) throw Refused("\"" + parent + "\" is no folder.");
  std::uint64_t needed = 0;
  for (const Move& m : moves) needed += SizeBelow(m.from);
  std::uint64_t free = 0;
  if (limits_.freeSpaceForTesting)
    free = *limits_.freeSpaceForTesting;
  else if (!io::FreeSpace(parent, free))
    free = UINT64_MAX;
  if (needed > free)
    throw Refused("The files need " + SizeText(needed) + " but only " + SizeText(free) +
                  " are free in \"" + parent + "\". Nothing was installed.");

  // Done after the checks, so an install they refuse has removed nothing.
  RemoveStaleStaging(parent);
  // The staging folder: hidden, in the same parent, so the final step is a rename.
  std::string staging;
  // Shared by all calls in this process, so installs running at once get different numbers.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100 && staging.empty(); ++attempt) {
    const std::string name = files::OwnedName(files::kStagingMark, counter++);
    // Only a name already taken is worth another try. Other errors end the loop with errno still
    // set for the message below.
    if (io::MakeFolder(parent + name) == 0)
      staging = name;
    else if (errno != EEXIST)
      break;
  }
  if (staging.empty())
    throw Refused("\"" + parent + "\" cannot be written: " + io::ErrorText(errno) + ".");
  const std::string stagingPath = parent + staging;
  // Indexes of the moves already renamed. This and the folder handle stand outside the try block
  // because the handler needs them.
  std::vector<std::size_t> placed;
  int dirFd = -1;
  try {
    Writer w(cancel);
    for (std::size_t i = 0; i < moves.size(); ++i) w.Folder(stagingPath + "/" + std::to_string(i));
    // Maps a package path to its move and its place in staging; the first move that holds it wins.
    // With moves from "A" and "B", "B/x/y.cfg" gives index 1 and ends in "/1/x/y.cfg". No value
    // means the path was not chosen.
    auto target =
        [&](const std::string& path) -> std::optional<std::pair<std::size_t, std::string>> {
      for (std::size_t i = 0; i < moves.size(); ++i)
        if (Below(path, moves[i].from))
          return std::pair{
              i, stagingPath + "/" + std::to_string(i) + "/" + Relative(path, moves[i].from)};
      return std::nullopt;
    };
    // Folders go first because the file passes below make none. The folder a move starts from is
    // not below itself; its numbered folder stands for it.
    for (const PackageEntry& e : entries_) {
      if (!e.isDir) continue;
      if (const auto t = target(e.path)) {
        w.Parents(stagingPath + "/" + std::to_string(t->first),
                  Relative(e.path, moves[t->first].from));
        w.Folder(t->second);
      }
    }
    if (folder_) {
      std::vector<char> buf(kBlock);
      for (const PackageEntry& e : entries_) {
        if (e.isDir) continue;
        const auto t = target(e.path);
        if (!t) continue;
        const std::string src = path_ + "/" + e.path;
        // Asked again because the folder may have changed since it was listed.
        if (io::IsLink(src)) throw Refused("\"" + src + "\" became a link; nothing was installed.");
        const int in = io::OpenRead(src);
        std::uint64_t size = 0;
        // Only growth is refused here; a file that became shorter is found after copying, when the
        // byte count is compared.
        if (in < 0 || !io::IsRegular(in, &size) || size > e.size) {
          if (in >= 0) io::Close(in);
          throw Refused("\"" + src + "\" changed while it was installed; nothing was installed.");
        }
        w.Begin(t->second);
        std::uint64_t off = 0;
        for (;;) {
          const std::ptrdiff_t n = io::ReadAt(in, buf.data(), buf.size(), off);
          if (n < 0) {
            io::Close(in);
            throw Refused("\"" + src + "\" cannot be read; nothing was installed.");
          }
          if (n == 0) break;
          off += std::uint64_t(n);
          // Checked before the block is written, so a file growing during the copy cannot exceed
          // the size used for the free space check.
          if (off > e.size) {
            io::Close(in);
            throw Refused("\"" + src + "\" changed while it was installed; nothing was installed.");
          }
          w.Write(buf.data(), std::size_t(n));
        }
        io::Close(in);
        if (off != e.size)
          throw Refused("\"" + src + "\" changed while it was installed; nothing was installed.");
        w.End();
      }
    } else {
      // Keyed by the exact checked spelling, so that each name of the second pass can be matched
      // to its listed size.
      std::unordered_map<std::string, std::uint64_t> sizes;
      for (const PackageEntry& e : entries_)
        if (!e.isDir) sizes[e.path] = e.size;
      ArchivePtr a = OpenArchive(path_);
      archive_entry* e = nullptr;
      for (;;) {
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) RefuseRead(a.get(), path_);
        if (archive_entry_filetype(e) != AE_IFREG)
          continue;  // folders are made; nothing else was listed
        std::string why;
        const auto name = CheckedEntryName(RawName(e), &why);
        // A refused name and an unlisted one both end up as sizes.end(), so one test covers them.
        const auto listed = name ? sizes.find(*name) : sizes.end();
        if (listed == sizes.end() || archive_entry_hardlink(e) || archive_entry_symlink(e))
          throw Refused("\"" + path_ + "\" changed while it was installed; nothing was installed.");
        const auto t = target(*name);
        if (!t) continue;
        w.Begin(t->second);
        // Block by block at their offsets: archive_read_data() leaves out the hole at the end
        // of a sparse member, and the file would come out short.
        const std::uint64_t size = listed->second;
        // The offset just past the last block. Blocks must come in rising order without overlap,
        // so an offset below it is refused.
        std::uint64_t end = 0;
        for (;;) {
          const void* block = nullptr;
          std::size_t n = 0;
          la_int64_t offset = 0;
          const int r = archive_read_data_block(a.get(), &block, &n, &offset);
          if (r == ARCHIVE_EOF) break;
          if (r < ARCHIVE_WARN) RefuseRead(a.get(), path_);
          // n is compared with size first so that size - n cannot wrap. With size 100 and a block
          // of 40, offset 60 still fits and 61 is refused.
          if (offset < 0 || std::uint64_t(offset) < end || n > size ||
              std::uint64_t(offset) > size - n)
            throw Refused("\"" + path_ + "\" holds \"" + *name +
                          "\", which unpacks past its listed size.");
          w.WriteAt(static_cast<const char*>(block), n, std::uint64_t(offset));
          end = std::uint64_t(offset) + n;
        }
        // A hole up to the end: the file gets its whole length (its last byte written).
        if (end < size && archive_entry_sparse_count(e) > 0) {
          w.WriteAt("", 1, size - 1);
          end = size;
        }
        if (end != size)
          throw Refused("\"" + path_ + "\" holds \"" + *name + "\", which unpacks to " +
                        std::to_string(end) + " bytes where it lists " + std::to_string(size) +
                        ". Nothing was installed.");
        w.End();
      }
    }
    // One handle serves the renames, their reversal in the handler and the final sync, so it is
    // opened only after all files are written.
    dirFd = io::OpenFolder(parent);
    if (dirFd < 0) throw Refused("\"" + parent + "\" cannot be opened.");
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const std::string to = files::FileNamePart(moves[i].to);
      if (io::RenameAt(dirFd, staging + "/" + std::to_string(i), to, false) != 0)
        throw Refused("\"" + moves[i].to + "\" cannot be put in place: " + io::ErrorText(errno) +
                      ". Nothing was installed.");
      // Noted only after the rename succeeded, so the handler moves back just what was really
      // placed.
      placed.push_back(i);
    }
    io::SyncOpenFolder(dirFd);
    io::Close(dirFd);
    // Marks the handle as closed, so that the handler would not close it twice.
    dirFd = -1;
  } catch (...) {
    // What was put in place goes back into staging, and staging goes.
    for (std::size_t i : placed)
      io::RenameAt(dirFd, files::FileNamePart(moves[i].to), staging + "/" + std::to_string(i),
                   false);
    if (dirFd >= 0) io::Close(dirFd);
    std::error_code ec;
    // The error code keeps a failed clean-up from replacing the exception that is passed on next.
    fs::remove_all(stagingPath, ec);
    throw;
  }
  std::error_code ec;
  // The numbered folders have been renamed away by now. If the staging folder cannot be removed,
  // the install still counts as done.
  fs::remove_all(stagingPath, ec);
}

}  // namespace hb::install
