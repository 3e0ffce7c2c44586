#include "bulkedit/BulkEdit.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "aircraftcfg/Paths.h"
#include "aircraftcfg/Vocabulary.h"
#include "files/files.h"
#include "text/TextHelpers.h"
#include "text/inilines.h"
#include "undo/UndoStore.h"

namespace hb::bulkedit {
namespace {
using aircraftcfg::NativePath;

// IniFile's key listing bound: names plus one terminator each.
constexpr std::size_t kListingLimit = 16384;
// All files of one selection together; real ones hold a few MB for thousands of variations.
constexpr std::uint64_t kSelectionBytesLimit = 1ull << 30;

// N when name is "fltsim.N" (letter case aside) written as the catalogue formats N.
std::optional<int> FltsimNumber(std::string_view name) {
  bool canonical = false;
  const long long n = aircraftcfg::FltsimNumber(name, &canonical);
  return n >= 0 && canonical ? std::optional<int>(int(n)) : std::nullopt;
}

bool IsQuoted(std::string_view raw) {
  return raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
}

std::string_view WholeValue(std::string_view raw) {
  return IsQuoted(raw) ? raw.substr(1, raw.size() - 2) : raw;
}

// As IniFile stores a value: quoted when the old one was, and when the value itself begins and
// ends with a quote (reading would drop that pair otherwise).
std::string Stored(const std::string& value, bool wasQuoted) {
  if (wasQuoted || IsQuoted(value)) return "\"" + value + "\"";
  return value;
}

QString Decoded(std::string_view bytes, text::Encoding enc) {
  return QString::fromStdU16String(text::Decode(bytes, enc));
}

// The selected sections of one file: the first section of each selected name, its keys the
// first of each name within the listing bound, as IniFile reads them.
void IndexSections(SourceFile& file, const QSet<int>& numbers) {
  const std::string_view b = file.bytes;
  SectionAt* cur = nullptr;
  std::size_t used = 0;
  QSet<int> seen;
  ini::ForEachLine(b, [&](const ini::IniLine& l) {
    if (l.kind == ini::IniLine::Kind::Section) {
      cur = nullptr;
      const auto n = FltsimNumber(b.substr(l.nameOff, l.nameLen));
      if (n && numbers.contains(*n) && !seen.contains(*n)) {
        seen.insert(*n);
        file.sections.push_back(SectionAt{*n, {}});
        cur = &file.sections.back();
        used = 0;
      }  // a later header of a selected name adds nothing to the first
      return;
    }
    if (l.kind != ini::IniLine::Kind::Key || !cur) return;
    used += l.nameLen + 1;
    if (used > kListingLimit) {
      cur = nullptr;  // past the listing: no key of this section from here on
      return;
    }
    const std::string_view name = b.substr(l.nameOff, l.nameLen);
    for (const KeyAt& k : cur->keys)
      if (aircraftcfg::SameName(b.substr(k.nameOff, k.nameLen), name)) return;
    cur->keys.push_back(KeyAt{l.nameOff, l.nameLen, l.start, l.contentEnd, l.valueOff,
                              l.valueLen, int(l.number)});
  });
  // A section is there only when it holds a key.
  std::erase_if(file.sections, [](const SectionAt& s) { return s.keys.empty(); });
}

QString Summary(int lines, int files) {
  return QStringLiteral("%1 %2 in %3 %4")
      .arg(lines)
      .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
      .arg(files)
      .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

}  // namespace

int Snapshot::Sections() const {
  int n = 0;
  for (const SourceFile& f : files)
    if (f.refusal.isEmpty()) n += int(f.sections.size());
  return n;
}

int Snapshot::RefusedFiles() const {
  return int(std::count_if(files.begin(), files.end(),
                           [](const SourceFile& f) { return !f.refusal.isEmpty(); }));
}

Snapshot ReadSelection(const std::vector<Variation>& variations, const Catalogued& catalogued,
                       const Progress& progress, const std::atomic<bool>* cancel) {
  Snapshot snap;
  QHash<QString, int> fileIndex;
  std::vector<QSet<int>> numbers;
  for (const Variation& v : variations) {
    auto it = fileIndex.find(v.cfg);
    if (it == fileIndex.end()) {
      it = fileIndex.insert(v.cfg, int(snap.files.size()));
      snap.files.push_back(SourceFile{v.cfg, {}, text::Encoding::Windows1252, {}, 0, {}});
      numbers.emplace_back();
    }
    numbers[std::size_t(*it)].insert(v.number);
  }
  std::uint64_t total = 0;
  const int count = int(snap.files.size());
  for (int i = 0; i < count; ++i) {
    if (cancel && cancel->load()) {
      snap.cancelled = true;
      break;
    }
    SourceFile& f = snap.files[std::size_t(i)];
    const QSet<int>& wanted = numbers[std::size_t(i)];
    f.selected = int(wanted.size());
    if (catalogued && !catalogued(f.path)) {
      f.refusal = QStringLiteral("changed on disk since the catalogue read it");
    } else if (auto bytes = files::ReadFile(NativePath(f.path)); !bytes) {
      f.refusal = QStringLiteral("cannot be read");
    } else if ((total += bytes->size()) > kSelectionBytesLimit) {
      f.refusal = QStringLiteral("is past what one edit reads (the selection's files hold more "
                                 "than %1 MB)")
                      .arg(kSelectionBytesLimit >> 20);
    } else if (catalogued && !catalogued(f.path)) {
      f.refusal = QStringLiteral("changed on disk since the catalogue read it");
    } else {
      f.bytes = std::move(*bytes);
      f.encoding = text::DetectEncoding(f.bytes);
      IndexSections(f, wanted);
      if (int(f.sections.size()) < f.selected) {
        QSet<int> missing = wanted;
        for (const SectionAt& s : f.sections) missing.remove(s.number);
        QList<int> list = missing.values();
        std::sort(list.begin(), list.end());
        f.refusal = QStringLiteral("holds no [fltsim.%1] any more").arg(list.front());
      }
    }
    if (!f.refusal.isEmpty()) {
      f.bytes.clear();
      f.sections.clear();
    }
    if (progress) progress(i + 1, count);
  }
  return snap;
}

std::vector<FormRow> FormRows(const Snapshot& snapshot) {
  std::vector<FormRow> rows;
  std::unordered_map<QString, std::size_t> byKey;
  const int sections = snapshot.Sections();
  for (const SourceFile& f : snapshot.files) {
    if (!f.refusal.isEmpty()) continue;
    const std::string_view b = f.bytes;
    for (const SectionAt& s : f.sections) {
      for (const KeyAt& k : s.keys) {
        const QString name = Decoded(b.substr(k.nameOff, k.nameLen), f.encoding);
        auto [it, added] = byKey.try_emplace(aircraftcfg::FoldedName(name), rows.size());
        const QString value = Decoded(WholeValue(b.substr(k.valueOff, k.valueLen)), f.encoding);
        if (added) {
          rows.push_back(FormRow{name, 1, 0, true, value});
          continue;
        }
        FormRow& row = rows[it->second];
        ++row.holders;
        if (row.agreed && row.value != value) {
          row.agreed = false;
          row.value.clear();
        }
      }
    }
  }
  for (FormRow& row : rows) row.lacking = sections - row.holders;
  std::stable_partition(rows.begin(), rows.end(), [](const FormRow& r) { return r.lacking == 0; });
  return rows;
}

int Plan::Writable() const {
  return int(std::count_if(files.begin(), files.end(), [](const FilePlan& f) { return f.Writable(); }));
}

int Plan::Refused() const {
  return int(std::count_if(files.begin(), files.end(),
                           [](const FilePlan& f) { return !f.refusal.isEmpty(); }));
}

int Plan::Lines() const {
  int n = 0;
  for (const FilePlan& f : files)
    if (f.Writable()) n += int(f.lines.size());
  return n;
}

QStringList BlankOnlyFields(const std::vector<FieldEdit>& edits) {
  QStringList keys;
  for (const FieldEdit& e : edits)
    if (!e.value.isEmpty() && IsBlank(e.value.toStdU16String()) && !e.value.contains(QChar(0)))
      keys << e.key;
  return keys;
}

Plan MakePlan(const Snapshot& snapshot, const std::vector<FieldEdit>& edits) {
  Plan plan;
  struct Wanted {
    QString folded;
    std::u16string value;
  };
  std::vector<Wanted> wanted;
  for (const FieldEdit& e : edits) {
    const std::u16string key = Trim(e.key.toStdU16String());
    const std::u16string value = Trim(e.value.toStdU16String());
    if (IsBlank(key)) {
      plan.error = QStringLiteral("A field has no key.");
      return plan;
    }
    // The simulator's reading ends a value at a NUL (and trimming would drop one at its end).
    if (e.value.contains(QChar(0))) {
      plan.error = QStringLiteral("The value of %1 holds a NUL character, which no value can hold.")
                       .arg(QString::fromStdU16String(key));
      return plan;
    }
    if (value.find_first_of(u"\r\n") != std::u16string::npos) {
      plan.error = QStringLiteral("The value of %1 holds a line break; a key keeps one line.")
                       .arg(QString::fromStdU16String(key));
      return plan;
    }
    const QString folded = aircraftcfg::FoldedName(QString::fromStdU16String(key));
    // The last of two fields of one key wins, as typing twice would.
    std::erase_if(wanted, [&](const Wanted& w) { return w.folded == folded; });
    wanted.push_back({folded, value});
  }
  if (wanted.empty()) {
    plan.error = QStringLiteral("No field was changed.");
    return plan;
  }

  for (const SourceFile& f : snapshot.files) {
    FilePlan fp;
    fp.path = f.path;
    if (!f.refusal.isEmpty()) {
      fp.refusal = f.refusal;
      plan.files.push_back(std::move(fp));
      continue;
    }
    const std::string_view b = f.bytes;
    struct Change {
      const KeyAt* key;
      int number;
      std::string stored;
    };
    std::vector<Change> changes;
    std::vector<std::optional<std::string>> encoded(wanted.size());
    QString refused;
    int skipped = 0;
    for (const SectionAt& s : f.sections) {
      std::vector<QString> names;
      names.reserve(s.keys.size());
      for (const KeyAt& k : s.keys)
        names.push_back(
            aircraftcfg::FoldedName(Decoded(b.substr(k.nameOff, k.nameLen), f.encoding)));
      for (std::size_t w = 0; w < wanted.size(); ++w) {
        const auto at = std::find(names.begin(), names.end(), wanted[w].folded);
        if (at == names.end()) {
          ++skipped;
          continue;
        }
        if (!encoded[w]) {
          const std::u16string lost = text::Unencodable(wanted[w].value, f.encoding);
          for (const char16_t c : lost)
            if (!refused.contains(QChar(c))) refused += QChar(c);
          encoded[w] = text::Encode(wanted[w].value, f.encoding);
        }
        const KeyAt& k = s.keys[std::size_t(at - names.begin())];
        const std::string_view raw = b.substr(k.valueOff, k.valueLen);
        std::string stored = Stored(*encoded[w], IsQuoted(raw));
        if (stored != raw) changes.push_back({&k, s.number, std::move(stored)});
      }
    }
    plan.skipped += skipped;
    if (!refused.isEmpty()) {
      fp.refusal = QStringLiteral("its encoding (%1) cannot hold %2")
                       .arg(QLatin1StringView(text::EncodingName(f.encoding)), refused);
      fp.refusedCharacters = refused;
      plan.files.push_back(std::move(fp));
      continue;
    }
    if (changes.empty()) continue;
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& c) { return a.key->valueOff < c.key->valueOff; });
    fp.before = f.bytes;
    fp.after.reserve(f.bytes.size() + 64 * changes.size());
    std::size_t pos = 0;
    for (const Change& c : changes) {
      const KeyAt& k = *c.key;
      fp.after.append(b.substr(pos, k.valueOff - pos));
      fp.after.append(c.stored);
      pos = k.valueOff + k.valueLen;
      std::string line(b.substr(k.lineStart, k.valueOff - k.lineStart));
      line += c.stored;
      line.append(b.substr(pos, k.contentEnd - pos));
      fp.lines.push_back(LineChange{k.line, c.number,
                                    Decoded(b.substr(k.lineStart, k.contentEnd - k.lineStart),
                                            f.encoding),
                                    Decoded(line, f.encoding)});
    }
    fp.after.append(b.substr(pos));
    // Windows-1252 bytes that happen to form UTF-8 would make the whole file read as UTF-8.
    if (f.encoding == text::Encoding::Windows1252 &&
        text::DetectEncoding(fp.after) == text::Encoding::Utf8) {
      QString typed;
      for (const Wanted& w : wanted)
        for (const char16_t c : w.value)
          if (c >= 0x80 && !typed.contains(QChar(c))) typed += QChar(c);
      fp.refusal = QStringLiteral("%1 would make the file read as UTF-8, not Windows-1252")
                       .arg(typed);
      fp.refusedCharacters = typed;
      fp.after = fp.before;
    }
    plan.files.push_back(std::move(fp));
  }
  return plan;
}

std::uint64_t UndoBytes(const Plan& plan) {
  std::uint64_t total = 0;
  for (const FilePlan& f : plan.files)
    if (f.Writable()) total += f.before.size();
  return total;
}

bool UndoFits(const Plan& plan, const undo::UndoStore& store) {
  return UndoBytes(plan) <= store.bounds().bytes;
}

WriteResult WritePlan(const Plan& plan, undo::UndoStore& store, const Progress& progress,
                      const std::atomic<bool>* cancel, int threads, bool keepUndo) {
  WriteResult result;
  std::vector<const FilePlan*> todo;
  for (const FilePlan& f : plan.files)
    if (f.Writable()) todo.push_back(&f);
  if (todo.empty()) return result;

  undo::UndoStep step;
  step.command = QString::fromUtf16(kCommand);
  int lines = 0;
  for (const FilePlan* f : todo) {
    lines += int(f->lines.size());
    // The plan's own bytes, not a copy: the step is written out from them and then dropped.
    step.files.push_back(
        {f->path, QByteArray::fromRawData(f->before.data(), qsizetype(f->before.size())), true,
         undo::Sha1(QByteArray::fromRawData(f->after.data(), qsizetype(f->after.size())))});
  }
  step.summary = Summary(lines, int(todo.size()));
  if (keepUndo) store.Save(step);  // throws: nothing is written then

  enum class State { NotTried, Written, Changed, Failed };
  std::vector<State> state(todo.size(), State::NotTried);
  std::vector<QString> why(todo.size());
  std::mutex progressMutex;
  int done = 0;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < todo.size(); i = next++) {
      if (cancel && cancel->load()) continue;
      const FilePlan& f = *todo[i];
      const std::string path = NativePath(f.path);
      const auto now = files::ReadFile(path);
      if (!now || *now != f.before) {
        state[i] = State::Changed;
      } else {
        try {
          // Checked again under the file's lock at the moment of the write.
          files::AtomicWriteFile(path, f.after, [&f](const std::optional<std::string>& at) {
            return at && *at == f.before;
          });
          state[i] = State::Written;
        } catch (const files::ChangedError&) {
          state[i] = State::Changed;
        } catch (const files::WriteError& e) {
          state[i] = State::Failed;
          why[i] = QString::fromUtf8(e.what());
        }
      }
      if (progress) {
        const std::lock_guard<std::mutex> lock(progressMutex);
        progress(++done, int(todo.size()));
      }
    }
  };
  const int n = std::clamp(threads, 1, int(todo.size()));
  if (n == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (int t = 0; t < n; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
  }

  std::vector<undo::FileChange> kept;
  for (std::size_t i = 0; i < todo.size(); ++i) {
    switch (state[i]) {
      case State::Written:
        ++result.written;
        result.writtenFiles.push_back(todo[i]->path);
        kept.push_back(step.files[i]);  // the bytes stay the plan's: nothing is copied
        break;
      case State::Changed:
        result.refused.emplace_back(todo[i]->path,
                                    QStringLiteral("changed on disk since the preview"));
        break;
      case State::Failed:
        result.refused.emplace_back(todo[i]->path, why[i]);
        break;
      case State::NotTried:
        result.cancelled = true;
        break;
    }
  }
  if (!keepUndo) return result;
  if (kept.empty()) {
    store.Drop(step.id);
    return result;
  }
  if (kept.size() == step.files.size()) {
    try {
      store.Update(step);  // complete
    } catch (const files::WriteError&) {
    }
  } else {
    // The step keeps the old bytes of the files written only: saved anew, then the first
    // dropped, so an undo step is there at every moment.
    undo::UndoStep cut;
    cut.command = step.command;
    cut.files = std::move(kept);
    int cutLines = 0;
    for (std::size_t i = 0; i < todo.size(); ++i)
      if (state[i] == State::Written) cutLines += int(todo[i]->lines.size());
    cut.summary = Summary(cutLines, int(cut.files.size()));
    try {
      store.Save(cut);
      store.Update(cut);
      store.Drop(step.id);
      step.id = cut.id;
    } catch (const files::WriteError&) {
      // The full step stays: undo leaves alone the files that still hold their old bytes.
    }
  }
  result.stepId = step.id;
  return result;
}

bool CanUndo(const undo::UndoStore& store) {
  const auto step = store.Peek();
  return step && step->command == QString::fromUtf16(kCommand);
}

UndoOutcome UndoLast(undo::UndoStore& store, const QString& stepId) {
  // Read without the old bytes: they are read file by file as each is put back.
  const auto step = stepId.isEmpty() ? store.Peek() : store.Step(stepId);
  if (!step || step->command != QString::fromUtf16(kCommand))
    return {false, QStringLiteral("There is no Edit Selected to undo.")};
  const undo::UndoResult r = store.Undo(step->id);
  if (!r.done) return {false, r.message};
  return {true, QStringLiteral("Edit Selected undone: %1 put back as they were.").arg(step->summary)};
}

}  // namespace hb::bulkedit
