// svt: create, list, verify and extract .svt archives from the command line.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/fileio.h"
#include "files/files.h"
#include "archive/svt32.h"
#include "svt_file.h"
#include "archive/svt_reader.h"

namespace {

// Not the full range of exit statuses: create also passes on some SVT_ codes, and a stopped
// extract returns 128 plus the signal number.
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
    "      Inflates every member (on all cores) and checks its Adler-32; reports the first\n"
    "      damage found, bytes after the last member included.\n"
    "  svt extract [--force] [--max-member-size BYTES] ARCHIVE DEST\n"
    "      Writes every member below DEST. Refuses absolute paths, drive letters and ..\n"
    "      components, never writes outside DEST, keeps existing files unless --force,\n"
    "      refuses names with control characters and a member that inflates past BYTES\n"
    "      (default 4294967296) and an archive of two members that differ only in letter\n"
    "      case. Checks every member and the free space before writing; a stopped extract\n"
    "      (SIGINT, SIGTERM) leaves every file old or new and no temporary file.\n"
    "\n"
    "exit status: 0 success, 1 damaged or not an archive, 2 usage error, 3 a member refused,\n"
    "4 a file could not be read or written; create: 10 no such aircraft.cfg, 11 FOLDER is not\n"
    "a folder, 12 no such texture section, 13 bad mode.\n";

int Usage(const char* message) {
  std::fprintf(stderr, "svt: %s\n(try svt --help)\n", message);
  return kUsage;
}

// Insists on a leading digit because strtoull skips blanks and accepts a minus sign, turning -1
// into 18446744073709551615. Overflow shows in errno, and a tail as in 12x shows in end.
bool ParseUnsigned(const char* text, unsigned long long& out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return errno == 0 && end != nullptr && *end == '\0';
}

// Global because the progress callback has no parameter for caller data. Create sets it just
// before the call that writes.
bool g_bar = false;

// Redraws one line on stderr. The index counts from 0, so index 4 of 10 gives 5 * 30 / 10 = 15
// marks and 15 blanks.
void SVT_CALL Progress(int32_t index, int32_t total, const char* path) {
  if (!g_bar || total <= 0) return;
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(static_cast<long long>(index + 1) * kWidth / total);
  std::string name = hb::files::FileNamePart(path ? path : "");
  // 33 characters plus three dots make 36, the padded width below, so a shorter name fully
  // overwrites a longer one before it.
  if (name.size() > 36) name = name.substr(0, 33) + "...";
  std::fprintf(stderr, "\r[%.*s%*s] %d/%d %-36s", filled, "##############################",
               kWidth - filled, "", index + 1, total, name.c_str());
  std::fflush(stderr);
}

// Calls SVTCreateArchive twice with the same source: first with a last argument of 1 to learn the
// archive's name, then with 0 and the target folder to write it. Usage errors return before either
// call.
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
      // An empty argument leaves end on its terminator and would pass as 0, hence the separate
      // test. The range check makes the later cast to int32_t lossless.
      if (errno != 0 || *end != '\0' || args[i + 1].empty() || texture < INT32_MIN || texture > INT32_MAX) {
        return Usage("--texture needs a number");
      }
      mode = SVT_MODE_TEXTURE;
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      // Only a leading -- marks an option, so an argument such as -x counts as a path.
      return Usage(("unknown option " + args[i]).c_str());
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.empty() || rest.size() > 2) return Usage("create needs AIRCRAFT_CFG [FOLDER]");
  std::string folder = rest.size() == 2 ? rest[1] : ".";
  // An empty FOLDER would become "/": the archive would land in the root folder.
  if (folder.empty()) return Usage("FOLDER must not be empty");
  // The archive name is appended directly to folder, so the delimiter must be there already.
  if (!hb::files::IsPathDelimiter(folder.back())) folder += hb::files::PathDelimiter();

  const char* name = nullptr;
  int rc = SVTCreateArchive(rest[0].c_str(), &name, mode, static_cast<int32_t>(texture), 1);
  // The name is read only after success, and copied before the second call. On failure it may
  // still be null.
  const std::string archive = rc == SVT_OK ? folder + name : std::string();
  if (rc == SVT_OK) {
    // The bar goes to stderr and is drawn only on a terminal, which leaves stdout with just the
    // archive path. The callback is registered after the naming call, so that call draws nothing
    // through it.
    g_bar = hb::files::io::IsTerminal(2);
    SVTCallbackProgress(&Progress);
    const char* target = folder.c_str();
    rc = SVTCreateArchive(rest[0].c_str(), &target, mode, static_cast<int32_t>(texture), 0);
    if (g_bar) std::fputc('\n', stderr);
  }
  // Reported before the result is looked at, so skipped entries show up for failed runs too.
  for (const auto& entry : hb::svt::SkippedEntries()) {
    std::fprintf(stderr, "svt: skipped %s: %s\n", hb::svtread::Printable(entry.path).c_str(),
                 hb::svtread::Printable(entry.why).c_str());
  }
  switch (rc) {
    case SVT_OK:
      std::printf("%s\n", archive.c_str());
      return kOk;
    case SVT_NO_CFG_FILE:
      std::fprintf(stderr, "svt: %s is not an existing file\n", rest[0].c_str());
      // This code and the two below become the exit status as they are. Other failures are folded
      // into kIoError.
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

// Escapes only the archive path, since the reader already escapes member paths when it builds its
// messages.
void PrintDamage(const std::string& archive, const hb::svtread::ReadError& e) {
  std::fprintf(stderr, "svt: %s: %s (byte offset %llu)\n", hb::svtread::Printable(archive).c_str(), e.what(),
               static_cast<unsigned long long>(e.offset()));
}

const char* Plural(std::size_t n) { return n == 1 ? "" : "s"; }

// list and verify share one verdict: any damage, junk after the last member included, exits 1,
// and the summary line comes out either way.
int ListOrVerify(const std::vector<std::string>& args, bool verify) {
  if (args.size() != 1) return Usage(verify ? "verify needs ARCHIVE" : "list needs ARCHIVE");
  const std::string& archive = args[0];
  const std::string shown = hb::svtread::Printable(archive);
  // Damage arrives in two ways. A bad header throws from the Reader constructor and ends in the
  // ReadError handler, while damage found by the survey comes back in survey.damage, so the intact
  // members can still be listed and counted.
  try {
    hb::svtread::FileSource src(archive);
    hb::svtread::Reader reader(src);
    const auto& h = reader.header();
    // Nothing is kept of the output here, so no bound: a genuine member past the extract
    // bound must still verify.
    const hb::svtread::Survey survey = hb::svtread::SurveyArchive(reader, UINT64_MAX);
    if (!verify) {
      std::printf("mode %d (%s), %d member%s\n", h.mode, h.mode == 0 ? "whole aircraft" : "one texture folder",
                  h.count, Plural(static_cast<std::size_t>(h.count)));
      std::printf("%14s %14s  %s\n", "packed", "unpacked", "member");
      // Bounded by sizes, which counts the members that unpacked intact. The same index must pick
      // the matching entry in members.
      for (std::size_t i = 0; i < survey.sizes.size(); ++i) {
        const auto& m = survey.members[i];
        std::printf("%14lld %14llu  %s\n", static_cast<long long>(m.packedSize),
                    static_cast<unsigned long long>(survey.sizes[i]), hb::svtread::Printable(m.Path()).c_str());
      }
    }
    const auto intact = survey.sizes.size();
    const auto unpacked = static_cast<unsigned long long>(survey.Unpacked());
    // Tested after the table is printed, so list shows the intact rows of a damaged archive and
    // still exits with 1.
    if (survey.damage) {
      PrintDamage(archive, *survey.damage);
      std::printf("%s: DAMAGED, %zu of %d member%s intact before the damage (%llu bytes unpacked)\n", shown.c_str(),
                  intact, h.count, Plural(static_cast<std::size_t>(h.count)), unpacked);
      return kDamaged;
    }
    if (verify) {
      std::printf("%s: OK, %d member%s, %llu bytes unpacked, every stream intact\n", shown.c_str(), h.count,
                  Plural(static_cast<std::size_t>(h.count)), unpacked);
    } else {
      std::printf("%d member%s, %llu bytes unpacked\n", h.count, Plural(static_cast<std::size_t>(h.count)), unpacked);
    }
    return kOk;
  } catch (const hb::svtread::ReadError& e) {
    // Reached when the archive's structure is at fault, such as a wrong magic or a header under 16
    // bytes.
    PrintDamage(archive, e);
    std::printf("%s: DAMAGED, no member readable\n", shown.c_str());
    return kDamaged;
  } catch (const std::exception& e) {
    // Failures of the file itself land here, since FileSource raises runtime_error for a path it
    // cannot open or read. They say nothing about the archive's contents, so the status is 4 and
    // not 1.
    std::fprintf(stderr, "svt: %s\n", e.what());
    std::printf("%s: not read\n", shown.c_str());
    return kIoError;
  }
}

// SIGINT and SIGTERM stop an extraction cleanly: its temporary files and the folders it made
// for them go, and every file is either as it was or extracted.
std::atomic<bool> g_stop{false};
// Kept beside the flag so that the exit status can tell SIGINT from SIGTERM.
std::atomic<int> g_signal{0};
// Does nothing but store to atomics, because little else is allowed in a signal handler. The
// number goes in before the flag that makes the extraction look for it.
extern "C" void OnStopSignal(int sig) {
  g_signal = sig;
  g_stop = true;
}

// Each outcome, normal or thrown, only sets written, note and code, and the one printf at the end
// reports them. A new handler must set all that differ from 0, empty and kOk.
int ExtractCommand(const std::vector<std::string>& args) {
  hb::svtread::ExtractOptions options;
  // The flag is polled through this pointer, so it has to outlive the extraction, which a global
  // does.
  options.cancel = &g_stop;
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--force") {
      options.force = true;
    } else if (args[i] == "--max-member-size") {
      unsigned long long v = 0;
      if (i + 1 >= args.size() || !ParseUnsigned(args[i + 1].c_str(), v)) {
        return Usage("--max-member-size needs a number of bytes");
      }
      // Without the option, the limit stays at whatever ExtractOptions starts with. The help text
      // names that default, so the two must be kept in step.
      options.maxMemberSize = v;
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage(("unknown option " + args[i]).c_str());
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() != 2) return Usage("extract needs ARCHIVE DEST");
  const std::string dest = hb::svtread::Printable(rest[1]);
  int written = 0;
  int code = kOk;
  std::string note;
  try {
    hb::svtread::FileSource src(rest[0]);
    hb::svtread::Reader reader(src);
    const auto report = hb::svtread::Extract(reader, rest[1], options);
    for (const auto& line : report.messages) std::fprintf(stderr, "svt: %s\n", line.c_str());
    written = report.written;
    // A refused member does not undo the others: the count of written files stands beside the
    // refusals, and the status is 3.
    if (report.refused > 0) {
      note = ", " + std::to_string(report.refused) + " refused";
      code = kRefused;
    }
  } catch (const hb::svtread::ReadError& e) {
    // The handlers for specific types must stay ahead of the one for std::exception, which would
    // catch any of them derived from it. The wording here holds only while Extract raises
    // ReadError before its first write.
    PrintDamage(rest[0], e);
    note = "; the archive is damaged, nothing was written";
    code = kDamaged;
  } catch (const hb::svtread::ArchiveRefused& e) {
    std::fprintf(stderr, "svt: %s\n", hb::svtread::Printable(e.what()).c_str());
    note = "; the archive is refused, nothing was written";
    code = kRefused;
  } catch (const hb::svtread::Cancelled& e) {
    // Extract returned no report, so the number of finished files comes from the exception.
    written = e.written();
    note = "; stopped by a signal, nothing half-written left";
    // The shell convention for a death by signal: SIGINT, number 2, gives 130 and SIGTERM, number
    // 15, gives 143.
    code = 128 + g_signal.load();
  } catch (const hb::svtread::NoSpace& e) {
    std::fprintf(stderr, "svt: %s\n", e.what());
    note = "; nothing was written";
    code = kIoError;
  } catch (const hb::svtread::WriteFailure& e) {
    std::fprintf(stderr, "svt: %s\n", e.what());
    // Files finished before the failure remain and are counted, unlike the handlers that leave
    // written at 0.
    written = e.written();
    note = "; stopped, its partial file removed";
    code = kIoError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "svt: %s\n", e.what());
    note = "; nothing was written";
    code = kIoError;
  }
  std::printf("%d file%s written to %s%s\n", written, Plural(static_cast<std::size_t>(written)), dest.c_str(),
              note.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // The ANSI tool on Windows, as svt32.dll: its arguments and what it prints are that text.
  hb::files::UseAnsiPathText();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  const std::string command = args[0];
  // The commands see only their own arguments, so their indexes start at 0.
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return kOk;
  }
  // A help flag wins wherever it stands, even after an unknown command or as the value of an
  // option. A file really named -h has to be given as ./-h.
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
  // The temporary string lives until Usage has returned, so the pointer stays valid while it
  // prints.
  return Usage(("unknown command " + command).c_str());
}
