#pragma once
// Test archives written with libarchive's own writer (zip, 7z, tar), hostile ones included.
#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace fixture {

struct Member {
  enum class Type { File, Dir, Symlink, Hardlink };
  std::string name;
  std::string data;  // a link's target for links
  Type type = Type::File;
};

// format: "zip", "7z", "tar". passphrase: a zip encrypted with it (traditional zip crypto).
inline void WriteArchive(const std::string& path, const std::string& format,
                         const std::vector<Member>& members, const std::string& passphrase = {}) {
  archive* a = archive_write_new();
  if (format == "zip")
    archive_write_set_format_zip(a);
  else if (format == "7z")
    archive_write_set_format_7zip(a);
  else
    archive_write_set_format_pax_restricted(a);
  if (!passphrase.empty()) {
    if (archive_write_set_options(a, "zip:encryption=zipcrypt") != ARCHIVE_OK ||
        archive_write_set_passphrase(a, passphrase.c_str()) != ARCHIVE_OK)
      throw std::runtime_error(archive_error_string(a));
  }
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_mtime(e, 1700000000, 0);
    switch (m.type) {
      case Member::Type::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, la_int64_t(m.data.size()));
        break;
      case Member::Type::Dir:
        archive_entry_set_filetype(e, AE_IFDIR);
        archive_entry_set_perm(e, 0755);
        break;
      case Member::Type::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_perm(e, 0777);
        archive_entry_set_symlink(e, m.data.c_str());
        break;
      case Member::Type::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_hardlink(e, m.data.c_str());
        break;
    }
    if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (m.type == Member::Type::File && !m.data.empty())
      archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace fixture
