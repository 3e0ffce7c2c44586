// svt: create, list, verify and extract .svt archives from the command line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hb/fileio.h"
#include "hb/files.h"
#include "svt32.h"
#include "svt_file.h"
#include "svt_reader.h"

namespace {

enum Exit {
  kOk = 0,
  kDamaged = 1,   // not an archive, truncated or malformed
  kUsage = 2,
  kRefused = 3,   // extract: a member was refused (unsafe path, exists, too large)
  kIoError = 4,   // a file could not be read or written
};

const char kHelp[] =
    "usage: svt <command> [options] ...\n"
    "\n"
    "  svt create [--texture N] AIRCRAFT_CFG [FOLDER]\n"
    "      Writes the archive of the aircraft folder holding AIRCRAFT_CFG (or, with --texture,\n"
    "      of the texture folder of its section fltsim.N) into FOLDER (default: the current\n"
    "      folder), named after the aircraft. An existing archive of that name is replaced.\n"
    "  svt list ARCHIVE\n"
    "      Shows the mode and every member with its folder, packed and unpacked size.\n"
    "  svt verify ARCHIVE\n"
    "      Inflates every member and checks its Adler-32; reports the first damage found.\n"
    "  svt extract [--force] [--max-member-size BYTES] ARCHIVE DEST\n"
    "      Writes every member below DEST. Refuses absolute paths, drive letters and ..\n"
    "      components, never writes outside DEST, keeps existing files unless --force,\n"
    "      and refuses a member that inflates past BYTES (default 4294967296).\n"
    "\n"
    "exit status: 0 success, 1 damaged or not an archive, 2 usage error, 3 a member refused,\n"
    "4 a file could not be read or written; create: 10 no such aircraft.cfg, 11 FOLDER is not\n"
    "a folder, 12 no such texture section, 13 bad mode.\n";

int Usage(const char* message) {
  std::fprintf(stderr, "svt: %s\n(try svt --help)\n", message);
  return kUsage;
}

bool ParseUnsigned(const char* text, unsigned long long& out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return errno == 0 && end != nullptr && *end == '\0';
}

bool g_bar = false;

void SVT_CALL Progress(int32_t index, int32_t total, const char* path) {
  if (!g_bar || total <= 0) return;
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(static_cast<long long>(index + 1) * kWidth / total);
  std::string name = hb::files::FileNamePart(path ? path : "");
  if (name.size() > 36) name = name.substr(0, 33) + "...";
  std::fprintf(stderr, "\r[%.*s%*s] %d/%d %-36s", filled, "##############################",
               kWidth - filled, "", index + 1, total, name.c_str());
  std::fflush(stderr);
}

int Create(const std::vector<std::string>& args) {
  int mode = SVT_MODE_AIRCRAFT;
  long long texture = -1;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--texture") {
      if (i + 1 >= args.size()) return Usage("--texture needs a number");
      char* end = nullptr;
      errno = 0;
      texture = std::strtoll(args[i + 1].c_str(), &end, 10);
      if (errno != 0 || *end != '\0' || args[i + 1].empty() || texture < INT32_MIN || texture > INT32_MAX) {
        return Usage("--texture needs a number");
      }
      mode = SVT_MODE_TEXTURE;
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage(("unknown option " + args[i]).c_str());
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.empty() || rest.size() > 2) return Usage("create needs AIRCRAFT_CFG [FOLDER]");
  std::string folder = rest.size() == 2 ? rest[1] : ".";
  // An empty FOLDER would become "/": the archive would land in the root folder.
  if (folder.empty()) return Usage("FOLDER must not be empty");
  if (!hb::files::IsPathDelimiter(folder.back())) folder += hb::files::PathDelimiter();

  const char* name = nullptr;
  int rc = SVTCreateArchive(rest[0].c_str(), &name, mode, static_cast<int32_t>(texture), 1);
  const std::string archive = rc == SVT_OK ? folder + name : std::string();
  if (rc == SVT_OK) {
    g_bar = hb::files::io::IsTerminal(2);
    SVTCallbackProgress(&Progress);
    const char* target = folder.c_str();
    rc = SVTCreateArchive(rest[0].c_str(), &target, mode, static_cast<int32_t>(texture), 0);
    if (g_bar) std::fputc('\n', stderr);
  }
  switch (rc) {
    case SVT_OK:
      std::printf("%s\n", archive.c_str());
      return kOk;
    case SVT_NO_CFG_FILE:
      std::fprintf(stderr, "svt: %s is not an existing file\n", rest[0].c_str());
      return rc;
    case SVT_NO_TARGET_FOLDER:
      std::fprintf(stderr, "svt: %s is not an existing folder\n", folder.c_str());
      return rc;
    case SVT_NO_TEXTURE_SECTION:
      std::fprintf(stderr, "svt: %s has no section fltsim.%lld with keys\n", rest[0].c_str(), texture);
      return rc;
    default:
      std::fprintf(stderr, "svt: no archive written: %s\n",
                   hb::svt::LastError().empty() ? "failure" : hb::svt::LastError().c_str());
      return kIoError;
  }
}

void PrintDamage(const std::string& archive, const hb::svtread::ReadError& e) {
  std::fprintf(stderr, "svt: %s: %s (byte offset %llu)\n", archive.c_str(), e.what(),
               static_cast<unsigned long long>(e.offset()));
}

int ListOrVerify(const std::vector<std::string>& args, bool verify) {
  if (args.size() != 1) return Usage(verify ? "verify needs ARCHIVE" : "list needs ARCHIVE");
  const std::string& archive = args[0];
  try {
    hb::svtread::FileSource src(archive);
    hb::svtread::Reader reader(src);
    const auto& h = reader.header();
    if (!verify) {
      std::printf("mode %d (%s), %d member%s\n", h.mode, h.mode == 0 ? "whole aircraft" : "one texture folder",
                  h.count, h.count == 1 ? "" : "s");
      std::printf("%14s %14s  %s\n", "packed", "unpacked", "member");
    }
    hb::svtread::MemberInfo m;
    std::uint64_t unpacked = 0;
    while (reader.Next(m)) {
      // Nothing is kept of the output here, so no bound: a genuine member past the extract
      // bound must still verify.
      const std::uint64_t size = reader.Inflate(m, {}, UINT64_MAX);
      unpacked += size;
      if (!verify) {
        std::printf("%14lld %14llu  %s\n", static_cast<long long>(m.packedSize),
                    static_cast<unsigned long long>(size), m.Path().c_str());
      }
    }
    if (reader.TrailingBytes() > 0) {
      std::fprintf(stderr, "svt: %s: %llu unexpected bytes after the last member (byte offset %llu)\n",
                   archive.c_str(), static_cast<unsigned long long>(reader.TrailingBytes()),
                   static_cast<unsigned long long>(src.Size() - reader.TrailingBytes()));
      return kDamaged;
    }
    if (verify) {
      std::printf("%s: OK, %d member%s, %llu bytes unpacked, every stream intact\n", archive.c_str(), h.count,
                  h.count == 1 ? "" : "s", static_cast<unsigned long long>(unpacked));
    }
    return kOk;
  } catch (const hb::svtread::ReadError& e) {
    PrintDamage(archive, e);
    return kDamaged;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "svt: %s\n", e.what());
    return kIoError;
  }
}

int ExtractCommand(const std::vector<std::string>& args) {
  hb::svtread::ExtractOptions options;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--force") {
      options.force = true;
    } else if (args[i] == "--max-member-size") {
      unsigned long long v = 0;
      if (i + 1 >= args.size() || !ParseUnsigned(args[i + 1].c_str(), v)) {
        return Usage("--max-member-size needs a number of bytes");
      }
      options.maxMemberSize = v;
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage(("unknown option " + args[i]).c_str());
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() != 2) return Usage("extract needs ARCHIVE DEST");
  try {
    hb::svtread::FileSource src(rest[0]);
    hb::svtread::Reader reader(src);
    const auto report = hb::svtread::Extract(reader, rest[1], options);
    for (const auto& line : report.messages) std::fprintf(stderr, "svt: %s\n", line.c_str());
    std::printf("%d file%s written to %s", report.written, report.written == 1 ? "" : "s", rest[1].c_str());
    if (report.refused > 0) std::printf(", %d refused", report.refused);
    std::printf("\n");
    return report.refused > 0 ? kRefused : kOk;
  } catch (const hb::svtread::ReadError& e) {
    PrintDamage(rest[0], e);
    return kDamaged;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "svt: %s\n", e.what());
    return kIoError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return kOk;
  }
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return kOk;
    }
  }
  if (command == "create") return Create(args);
  if (command == "list") return ListOrVerify(args, false);
  if (command == "verify") return ListOrVerify(args, true);
  if (command == "extract") return ExtractCommand(args);
  return Usage(("unknown command " + command).c_str());
}
