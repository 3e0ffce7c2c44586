// Edit Selected on 5,000 variations in 500 files (10 each, the generator's mixed files: CR LF
// and LF, Windows-1252, quoted values): one key changed in every section.
//   preview: every file read, the form's keys, the plan with each file's new bytes and lines;
//   write: the undo step kept, then every file checked and replaced by an atomic write;
//   undo: the step put back.
// The floor is the same number of atomic writes one after the other, which is what the write
// would cost without writing side by side (each write waits for the disk's flush).
// Ends with
//   batch variations=5000 files=500 preview_ms=.. write_ms=..
//   batch read_ms=.. rows_ms=.. plan_ms=.. undo_ms=.. floor_sequential_writes_ms=..
//     write_vs_floor=.. lines=..
//   batch undo_step_mb=.. write_peak_growth_mb=.. undo_peak_growth_mb=..
//     whole_step_undo_peak_growth_mb=.. undo_growth_vs_step=.. whole_growth_vs_step=..
// (memory above what the plan holds: the undo streaming each file's old bytes, against the same
// step loaded whole, as undo read it before).
// Usage: bench_bulkedit [--files N] [--variations M]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bulkedit/BulkEdit.h"
#include "files/files.h"
#include "fleetgen/FleetGen.h"
#include "undo/UndoStore.h"

namespace be = hb::bulkedit;

namespace {
double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// A line of /proc/self/status in MB (VmRSS now, VmHWM the peak since the last reset).
double StatusMb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atof(line + std::strlen(key) + 1);
  std::fclose(f);
  return kb / 1024;
}
// Starts the peak anew from what is resident now (Linux: "5" to clear_refs).
void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int files = 500, variations = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--variations") == 0) variations = std::atoi(argv[++i]);
  }
  QTemporaryDir tmp;
  hb::fleet::Options o;
  o.folder = QString(tmp.path() + QStringLiteral("/Sim")).toStdString();
  o.aircraft = files;
  o.variations = variations;
  o.thumbnails = {{100, 0, 0}};
  o.quirks = false;
  o.airlines = false;
  const hb::fleet::Result fleet = hb::fleet::Generate(o);

  std::vector<be::Variation> selected;
  for (const std::string& cfg : fleet.cfgFiles)
    for (int n = 0; n < variations; ++n) selected.push_back({QString::fromStdString(cfg), n});
  hb::undo::UndoStore store(tmp.path() + QStringLiteral("/undo"));

  QElapsedTimer t;
  t.start();
  const be::Snapshot snap = be::ReadSelection(selected);
  const double readMs = Ms(t);
  const auto rows = be::FormRows(snap);
  const double rowsMs = Ms(t) - readMs;
  const be::Plan plan = be::MakePlan(snap, {{QStringLiteral("atc_airline"), QStringLiteral("KLM")}});
  const double previewMs = Ms(t);
  const double planMs = previewMs - readMs - rowsMs;
  if (!plan.error.isEmpty() || plan.Refused() > 0 || rows.empty()) {
    std::fprintf(stderr, "plan refused: %s\n", qPrintable(plan.error));
    return 1;
  }

  const double stepMb = double(be::UndoBytes(plan)) / (1 << 20);
  ResetPeak();
  const double beforeWriteMb = StatusMb("VmRSS:");
  t.restart();
  const be::WriteResult written = be::WritePlan(plan, store);
  const double writeGrowthMb = StatusMb("VmHWM:") - beforeWriteMb;
  const double writeMs = Ms(t);
  if (written.written != plan.Writable()) {
    std::fprintf(stderr, "wrote %d of %d files\n", written.written, plan.Writable());
    return 1;
  }

  ResetPeak();
  const double beforeUndoMb = StatusMb("VmRSS:");
  t.restart();
  const be::UndoOutcome undone = be::UndoLast(store);
  const double undoMs = Ms(t);
  const double undoGrowthMb = StatusMb("VmHWM:") - beforeUndoMb;
  if (!undone.done) {
    std::fprintf(stderr, "undo refused: %s\n", qPrintable(undone.message));
    return 1;
  }

  // The same undo from a step loaded whole, as it was done before the old bytes were streamed.
  be::WritePlan(plan, store);
  ResetPeak();
  const double beforeWholeMb = StatusMb("VmRSS:");
  {
    const auto whole = store.Last();
    if (!whole || !store.Undo(*whole).done) {
      std::fprintf(stderr, "undo of the whole step refused\n");
      return 1;
    }
  }
  const double wholeGrowthMb = StatusMb("VmHWM:") - beforeWholeMb;

  // The floor: the plan's writes one after the other, into copies beside the files.
  t.restart();
  for (const be::FilePlan& f : plan.files)
    hb::files::AtomicWriteFile(QFile::encodeName(f.path).toStdString() + ".floor", f.after);
  const double floorMs = Ms(t);

  std::printf("batch variations=%d files=%d preview_ms=%.0f write_ms=%.0f\n",
              snap.Sections(), int(snap.files.size()), previewMs, writeMs);
  std::printf("batch read_ms=%.0f rows_ms=%.0f plan_ms=%.0f undo_ms=%.0f "
              "floor_sequential_writes_ms=%.0f write_vs_floor=%.2f lines=%d\n",
              readMs, rowsMs, planMs, undoMs, floorMs, writeMs / floorMs, plan.Lines());
  // What the write and the undo hold above what the plan holds already, against the step.
  std::printf(
      "batch undo_step_mb=%.1f write_peak_growth_mb=%.1f undo_peak_growth_mb=%.1f "
      "whole_step_undo_peak_growth_mb=%.1f undo_growth_vs_step=%.2f "
      "whole_growth_vs_step=%.2f\n",
      stepMb, writeGrowthMb, undoGrowthMb, wholeGrowthMb, undoGrowthMb / stepMb,
      wholeGrowthMb / stepMb);
  return 0;
}
