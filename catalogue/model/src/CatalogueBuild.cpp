// The catalogue build. Files are read and thumbnails decoded on a worker pool while the
// calling thread merges the results strictly in file order, so the catalogue, the log lines
// and SortedAircraft are those of a build that does everything in turn.
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "CatalogueDetail.h"
#include "aircraftcfg/CfgSections.h"
#include "aircraftcfg/Paths.h"
#include "aircraftcfg/Vocabulary.h"
#include "catalogue/Catalogue.h"
#include "common/EventLog.h"
#include "files/fileio.h"
#include "files/files.h"
#include "search/SearchIndex.h"
#include "text/TextHelpers.h"
#include "text/inifile.h"
#include "text/inilines.h"
#include "text/textcodec.h"
#include "thumbs/ThumbStore.h"

namespace hb {
namespace {

std::mutex g_faultMutex;
std::function<void(const QString&, int)> g_fault;

void Fault(const QString& cfg, int section) {
  std::function<void(const QString&, int)> fault;
  {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    fault = g_fault;
  }
  if (fault) fault(cfg, section);
}

QString ErrorMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

constexpr const char* kVariationKeys[] = {"ui_manufacturer", "ui_type", "ui_variation",
                                          "description", "texture"};
constexpr int kVariationKeyCount = 5;

// The node's attribute for key k: static text, shared by every node.
const QString& VariationAttribute(int k) {
  static const QString names[kVariationKeyCount] = {
      QStringLiteral("ui_manufacturer"), QStringLiteral("ui_type"),
      QStringLiteral("ui_variation"), QStringLiteral("description"), QStringLiteral("texture")};
  return names[k];
}

struct VariationResult {
  std::u16string values[kVariationKeyCount];
  int valuesRead = 0;
  std::string searchText;  // the filter's line (hb::search)
  std::unique_ptr<ThumbnailRecord> data;
  bool failed = false;
  QString error;
  // Made by the merge: the variation's node and its log line.
  std::unique_ptr<TreeNode> node;
  QString line;
  int disabledIndex = -1;  // a block of the file of disabled sections
};

struct FileResult {
  QString cfg;  // as logged and stored in FileName
  thumbs::FileStamp stamp;  // the version read, taken before the read
  bool notFound = false;
  bool failed = false;
  QString error;
  std::u16string type, model, category;
  std::vector<VariationResult> variations;  // the disabled sections after those read
  bool disabledAircraft = false;  // found in the folder of disabled aircraft
  QString disabledPath, disabledError;  // the file of disabled sections could not be read
};

// An entry that exists and is no folder: a pipe or device named aircraft.cfg is a file that
// fails to load, not one that is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Why the whole-file read would refuse path, or empty when it would not. Opening never
// blocks (a FIFO without writer, a device); the opened file is then checked.
std::string ReadRefusal(const std::string& path) {
  const int fd = files::io::OpenRead(path);
  if (fd < 0) return "Cannot open file " + path + ". " + std::strerror(errno);
  std::uint64_t size = 0;
  std::string refusal;
  if (!files::io::IsRegular(fd, &size)) {
    refusal = errno == EINVAL ? "Cannot open file " + path + ". It is no regular file."
                              : "Cannot open file " + path + ". " + std::strerror(errno);
  } else if (size > files::kReadLimit) {
    refusal = "Cannot open file " + path + ". It is larger than " +
              std::to_string(files::kReadLimit >> 20) + " MB.";
  }
  files::io::Close(fd);
  return refusal;
}

QString Text(const std::u16string& s) { return QString::fromStdU16String(s); }

// A copy of its own of text made on another thread.
QString Own(const QString& text) {
  return text.isNull() ? QString() : QString(text.constData(), text.size());
}

// The variations' nodes and log lines. Made by the merge, on its one thread, not by the
// workers that read the files: what the catalogue keeps then lies packed in one heap, apart
// from the workers' passing buffers, and the pages a catalogue held go back when it is freed
// (made among those buffers, a catalogue pinned pages in every worker's heap, and each Reload
// added to them).
void MakeNodes(FileResult& r, const QString& fileName) {
  if (r.failed || r.variations.empty()) return;
  // One copy of the file name for all its variations, and of a value the variation before
  // holds as well (manufacturer and type mostly are): 50,000 variations add up.
  QString previous[kVariationKeyCount];
  for (std::size_t n = 0; n < r.variations.size(); ++n) {
    VariationResult& v = r.variations[n];
    try {
      auto node = std::make_unique<TreeNode>();
      node->Name = u"airprop";
      node->Attributes.reserve(std::size_t(5 + v.valuesRead));
      // A disabled section has no number the simulator reads: no command finds it by one.
      const QString number = v.disabledIndex >= 0 ? QStringLiteral("-1") : QString::number(n);
      node->AddAttribute(QStringLiteral("FileName"), fileName);
      node->AddAttribute(QStringLiteral("FileGroupIndex"), number);
      node->AddAttribute(QStringLiteral("TextureId"), number);
      for (int k = 0; k < v.valuesRead; ++k) {
        const std::u16string_view value = v.values[k];
        QString& text = previous[k];
        if (std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                std::size_t(text.size())) != value)
          text = QString(reinterpret_cast<const QChar*>(value.data()), qsizetype(value.size()));
        node->AddAttribute(VariationAttribute(k), text);
      }
      if (v.disabledIndex >= 0) {
        node->AddAttribute(QStringLiteral("Disabled"), QStringLiteral("section"));
        node->AddAttribute(QStringLiteral("DisabledIndex"), QString::number(v.disabledIndex));
      } else if (r.disabledAircraft) {
        node->AddAttribute(QStringLiteral("Disabled"), QStringLiteral("aircraft"));
      }
      if (!v.failed) {
        v.line = v.disabledIndex >= 0
                     ? FormatLog(u"  (->) Disabled Texture (%.2d) %s",
                                 {v.disabledIndex, node->AttributeText(u"ui_variation")})
                     : FormatLog(u"  (->) Aircraft Texture (%.2d) %s",
                                 {int(n), node->AttributeText(u"ui_variation")});
      }
      v.node = std::move(node);
      for (std::u16string& value : v.values) std::u16string().swap(value);  // in the node now
    } catch (...) {
      v.node.reset();
      v.failed = true;
      v.error = ErrorMessage(std::current_exception());
    }
  }
}

// The key lines of one block of the file of disabled sections, raw, by the rules the INI reader
// follows (values trimmed, a pair of quotes dropped, cut to 2,047 bytes).
using BlockKeys = std::vector<std::pair<std::string_view, std::string>>;
BlockKeys KeysOfBlock(std::string_view block) {
  BlockKeys keys;
  ini::ForEachLine(block, [&](const ini::IniLine& line) {
    if (line.kind != ini::IniLine::Kind::Key) return;
    std::string value(block.substr(line.valueOff, line.valueLen));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.size() > 2047) value.resize(2047);
    keys.emplace_back(block.substr(line.nameOff, line.nameLen), std::move(value));
  });
  return keys;
}

// The first value of a key (letter case of A-Z ignored), empty when there is none.
std::string BlockValue(const BlockKeys& keys, std::string_view key) {
  for (const auto& [name, value] : keys)
    if (aircraftcfg::SameName(name, key)) return value;
  return {};
}

// The sections Disable keeps beside aircraft.cfg, read as variations of their own (they are
// listed, marked, and found by the search). A file past the read bound, or unreadable, is
// reported and passed over: the aircraft's own sections stay.
void ReadDisabledSections(FileResult& r, const std::string& folder,
                          const detail::FoundFolder* listed) {
  const std::string path = folder + std::string(aircraftcfg::kDisabledSectionsFile);
  if (!Exists(path)) return;
  if (const std::string refusal = ReadRefusal(path); !refusal.empty()) {
    r.disabledPath = QString::fromStdString(path);
    r.disabledError = QString::fromStdString(refusal);
    return;
  }
  const auto bytes = files::ReadFile(path);
  if (!bytes) {
    r.disabledPath = QString::fromStdString(path);
    r.disabledError = QStringLiteral("Cannot read file %1.").arg(r.disabledPath);
    return;
  }
  const std::string_view b = *bytes;
  const text::Encoding enc = text::DetectEncoding(b);
  std::vector<std::size_t> starts;
  ini::ForEachLine(b, [&](const ini::IniLine& line) {
    if (line.kind == ini::IniLine::Kind::Section) starts.push_back(line.start);
  });
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t begin = starts[i], end = i + 1 < starts.size() ? starts[i + 1] : b.size();
    VariationResult& v = r.variations.emplace_back();
    v.disabledIndex = int(i);
    try {
      const BlockKeys keys = KeysOfBlock(b.substr(begin, end - begin));
      for (const char* key : kVariationKeys) {
        v.values[v.valuesRead] = Trim(text::Decode(BlockValue(keys, key), enc));
        ++v.valuesRead;
      }
      v.searchText = search::SearchText(
          [&](std::string_view key) {
            return QString::fromStdU16String(text::Decode(BlockValue(keys, key), enc));
          },
          r.type, v.values[4]);
      v.data = detail::MakeAirData(r.cfg, QString::fromStdU16String(v.values[4]), listed);
    } catch (...) {
      v.failed = true;
      v.error = ErrorMessage(std::current_exception());
    }
  }
}

// Everything of one file that needs no catalogue: safe on any thread.
// listed: the folder's listings as the search made them, if any.
FileResult ReadAircraftFile(const QString& entry, const detail::FoundFolder* listed) {
  FileResult r;
  const std::string found = entry.toStdString();
  const std::string folder = files::FolderPart(found);
  // A sim.cfg the search found (no aircraft.cfg beside it) is read by the same rules.
  const std::string name = files::FileNamePart(found);
  const bool sim = detail::IsSimFileName(name);
  const std::string lower = sim ? "sim.cfg" : "aircraft.cfg";
  const std::string formed = folder + lower;
  // An entry spelled otherwise (Aircraft.cfg) is its own file: on a case-sensitive file system
  // a folder may hold aircraft.cfg and Aircraft.cfg side by side, and each is read once.
  const bool otherSpelling = name.size() == lower.size() && name != lower &&
                             (sim || detail::IsAircraftFileName(name));
  std::optional<std::string> onDisk;
  if (otherSpelling && Exists(found)) {
    onDisk = found;
  } else if (Exists(formed)) {
    onDisk = formed;
  } else if (auto resolved = files::ResolveCaseInsensitive(formed); resolved && Exists(*resolved)) {
    onDisk = std::move(resolved);
  }
  if (!onDisk) {
    r.notFound = true;
    r.cfg = QString::fromStdString(formed);
    return r;
  }
  r.cfg = QString::fromStdString(*onDisk);
  try {
    Fault(r.cfg, -1);
    if (const std::string refusal = ReadRefusal(*onDisk); !refusal.empty())
      throw std::runtime_error(refusal);
    r.stamp = thumbs::StampOf(*onDisk);
    const ini::IniFile cfg(*onDisk);
    const text::Encoding enc = cfg.encoding();
    auto read = [&](std::string_view section, std::string_view key, std::string_view def) {
      return text::Decode(cfg.ReadString(section, key, def), enc);
    };
    r.type = read("General", "atc_type", "Unknown");
    r.model = read("General", "atc_model", "");
    r.category = read("General", "Category", "Unknown");
    for (int n = 0;; ++n) {
      const std::string section = aircraftcfg::FltsimSection(n);
      if (!cfg.SectionExists(section)) break;
      VariationResult& v = r.variations.emplace_back();
      try {
        for (const char* key : kVariationKeys) {
          v.values[v.valuesRead] = Trim(read(section, key, ""));
          ++v.valuesRead;
        }
        v.searchText = search::SearchText(cfg, section, r.type, v.values[4]);
        Fault(r.cfg, n);
        v.data = detail::MakeAirData(r.cfg, QString::fromStdU16String(v.values[4]), listed);
        // One copy of the folder for all the file's variations (50,000 of them add up).
        const ThumbnailRecord* first = r.variations.front().data.get();
        if (n > 0 && first && v.data->Folder == first->Folder) v.data->Folder = first->Folder;
      } catch (...) {
        v.failed = true;
        v.error = ErrorMessage(std::current_exception());
      }
    }
    ReadDisabledSections(r, files::FolderPart(*onDisk), listed);
  } catch (...) {
    r.failed = true;
    r.error = ErrorMessage(std::current_exception());
    r.variations.clear();
  }
  return r;
}

// The thumbnails of a file's variations: what the cache knows at once, each one to decode
// as a task of its own (spread may give them to other workers).
// later: what the cache does not know is left pending for the background thumbnailer.
void LoadThumbnails(FileResult& r, const std::shared_ptr<thumbs::ThumbStore>& cache, bool later,
                    const std::function<void(std::function<void()>)>& spread) {
  for (VariationResult& v : r.variations) {
    if (!v.data) continue;
    ThumbnailRecord* record = v.data.get();
    std::string path = record->ThumbnailFile.toStdString();
    if (detail::KnownThumbnail(*record, path, cache.get())) continue;
    if (later) {
      record->ThumbnailPending = record->Stamp.Exists();
      continue;
    }
    spread([record, path = std::move(path), cache] {
      detail::DecodeThumbnailFile(*record, path, cache);
    });
  }
}

// The key under which an aircraft node is found: type and model as SameTrimmedText sees them.
std::u16string AircraftKey(std::u16string_view type, std::u16string_view model) {
  std::u16string key;
  const std::u16string t = Trim(type), m = Trim(model);
  key.reserve(t.size() + m.size() + 1);
  key.push_back(char16_t(t.size()));  // values are cut to 2,047 characters: fits
  for (char16_t c : t) key.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
  for (char16_t c : m) key.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
  return key;
}

// Files found by the search, read on the pool as soon as they are found.
class Reader {
 public:
  Reader(int threads, bool later, std::shared_ptr<thumbs::ThumbStore> cache)
      : inline_(threads == 1), later_(later), cache_(std::move(cache)) {
    if (!inline_) pool_.setMaxThreadCount(threads > 0 ? threads : QThread::idealThreadCount());
  }
  ~Reader() {
    pool_.clear();
    pool_.waitForDone();
  }

  void Add(const QString& entry, std::shared_ptr<const detail::FoundFolder> folder,
           bool disabled = false) {
    auto slot = std::make_unique<Slot>();
    slot->entry = entry;
    slot->disabled = disabled;
    slot->folder = std::move(folder);
    Slot* s = slot.get();
    {
      std::lock_guard<std::mutex> lock(mutex_);  // the merge may look at the slots meanwhile
      slots_.push_back(std::move(slot));
    }
    if (inline_) return;
    pool_.start([this, s] {
      s->result = ReadAircraftFile(s->entry, s->folder.get());
      s->result.disabledAircraft = s->disabled;
      s->folder.reset();
      // One task per thumbnail, ahead of files not yet read: a file with hundreds of
      // variations keeps every worker busy, not one.
      s->thumbnails = 1;
      LoadThumbnails(s->result, cache_, later_, [this, s](std::function<void()> load) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++s->thumbnails;
        }
        pool_.start(
            [this, s, load = std::move(load)] {
              load();
              Done(*s);
            },
            kThumbnailPriority);
      });
      Done(*s);
    });
  }

  // Frees a merged file's leftovers on the pool, a batch at a time: freeing what the workers
  // allocated costs the merge, which runs in turn, more than all the placing.
  void Discard(FileResult&& r) {
    if (inline_) return;  // the caller frees it
    discarded_.push_back(std::move(r));
    if (discarded_.size() >= kDiscardBatch) {
      auto batch = std::make_shared<std::vector<FileResult>>(std::move(discarded_));
      pool_.start([batch]() mutable { batch.reset(); }, kDiscardPriority);
      discarded_.clear();
      discarded_.reserve(kDiscardBatch);
    }
  }

  bool Sequential() const { return inline_; }

  // The pool the folder search may share (its listings go first); none when sequential.
  QThreadPool* Pool() { return inline_ ? nullptr : &pool_; }

  // No more files come.
  void EndOfFiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    ready_.notify_all();
  }
  // Next gives nothing from now on (the build is cancelled: a file's worker may be stuck in a
  // read that never returns).
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    ready_.notify_all();
  }

  // File i once read, with its entry as found; nothing when there is no such file or after Stop.
  std::optional<std::pair<QString, FileResult>> Next(std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] {
      return stopped_ || (i < slots_.size() && slots_[i]->ready) || (ended_ && i >= slots_.size());
    });
    if (stopped_ || i >= slots_.size()) return std::nullopt;
    Slot& s = *slots_[i];
    return std::make_pair(s.entry, std::move(s.result));
  }

  // The sequential build: reads file i here.
  FileResult Read(std::size_t i) {
    Slot& s = *slots_[i];
    FileResult r = ReadAircraftFile(s.entry, s.folder.get());
    r.disabledAircraft = s.disabled;
    s.folder.reset();
    LoadThumbnails(r, cache_, later_, [](std::function<void()> load) { load(); });
    return r;
  }

 private:
  struct Slot {
    QString entry;
    std::shared_ptr<const detail::FoundFolder> folder;  // until the file is read
    FileResult result;
    bool disabled = false;  // below the folder of disabled aircraft
    int thumbnails = 0;  // tasks still running for this file (its read counts as one)
    bool ready = false;
  };
  static constexpr int kThumbnailPriority = 1;
  static constexpr int kDiscardPriority = 3;  // ahead of decoding: nothing kept longer than needed
  static constexpr std::size_t kDiscardBatch = 64;

  void Done(Slot& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--s.thumbnails > 0) return;
    s.ready = true;
    ready_.notify_all();
  }

  const bool inline_;
  const bool later_;
  // Held for the build's life: an abandoned build keeps its cache open after the program's.
  const std::shared_ptr<thumbs::ThumbStore> cache_;
  QThreadPool pool_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Slot>> slots_;
  bool ended_ = false;
  bool stopped_ = false;
  std::vector<FileResult> discarded_;
};

// A merged file's lines (its "(C)" line first) and its progress caption.
struct Merged {
  QString cfg;
  std::vector<QString> lines;
};

// Merges the files in their order as they are read, on a thread of its own, while the search
// goes on: neither waits for the other. Each file's lines and progress are held for the build
// thread, which writes them after the search's own lines, so the log and the reports are those
// of a build that merges after searching.
class Merger {
 public:
  Merger(Reader& reader, std::function<void(FileResult&)> merge)
      : reader_(reader), merge_(std::move(merge)), thread_([this] { Run(); }) {}
  ~Merger() {
    if (!thread_.joinable()) return;
    reader_.Stop();
    thread_.join();
  }

  // The next file merged; nothing when there are no more, or once the build is cancelled.
  std::optional<Merged> Next(const BuildObserver& observer) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ready_.wait_for(lock, std::chrono::milliseconds(20),
                            [this] { return !merged_.empty() || finished_; })) {
      if (observer.Cancelled()) return std::nullopt;
    }
    if (merged_.empty()) return std::nullopt;
    Merged m = std::move(merged_.front());
    merged_.pop_front();
    return m;
  }

  // Stops the merge where it is and hands on what went wrong in it.
  void Finish() {
    if (!thread_.joinable()) return;
    reader_.Stop();
    thread_.join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void Run() {
    try {
      for (std::size_t i = 0;; ++i) {
        std::optional<std::pair<QString, FileResult>> next = reader_.Next(i);
        if (!next) break;
        Merged m;
        {
          LogRedirect hold([&m](const QString& line) { m.lines.push_back(line); });
          WriteLog(u"(C) Path %s", {next->first});
          merge_(next->second);
        }
        m.cfg = next->second.cfg;
        reader_.Discard(std::move(next->second));
        std::lock_guard<std::mutex> lock(mutex_);
        merged_.push_back(std::move(m));
        ready_.notify_one();
      }
    } catch (...) {
      error_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    ready_.notify_one();
  }

  Reader& reader_;
  const std::function<void(FileResult&)> merge_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Merged> merged_;
  bool finished_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: starts once the rest is there
};

void MergeFile(Catalogue& catalogue, FileResult& r,
               std::unordered_map<std::u16string, int>& aircraftIndex) {
  WriteLog(u" (+) Aircraft File %s", {r.cfg});
  auto fileFailed = [&r](const QString& message) {
    WriteLog(u" (ERR) Error while loading %s", {r.cfg});
    WriteLog(u"       %s", {message});
  };
  if (r.failed) return fileFailed(r.error);
  const QString fileName = Own(r.cfg);
  catalogue.CfgStamps.insert(fileName, r.stamp);
  MakeNodes(r, fileName);
  QString folder;  // the variations' one folder, as the reading shared it
  try {
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    NodeTree& root = catalogue.Database;
    const std::u16string key = AircraftKey(r.type, r.model);
    TreeNode* aircraft = nullptr;
    int sectionIndex = root.ChildCount();
    if (const auto it = aircraftIndex.find(key); it != aircraftIndex.end()) {
      sectionIndex = it->second;
      aircraft = root.Child(it->second);
    } else {
      aircraft = root.AddChild(&root);
      aircraft->Name = u"aircraft";
      aircraft->AddAttribute(u"airguid", guid.toStdU16String());
      aircraft->AddAttribute(u"airtype", r.type);
      aircraft->AddAttribute(u"airmodel", r.model);
      aircraft->AddAttribute(u"aircategory", r.category);
      aircraftIndex.emplace(key, root.ChildCount() - 1);
    }
    for (std::size_t n = 0; n < r.variations.size(); ++n) {
      VariationResult& v = r.variations[n];
      auto variationFailed = [n, &v](const QString& message) {
        if (v.disabledIndex >= 0)
          WriteLog(u"  (ERR) Could not load disabled texture %d", {v.disabledIndex});
        else
          WriteLog(u"  (ERR) Could not load texture %d", {int(n)});
        WriteLog(u"        %s", {message});
      };
      try {
        if (!v.node) {  // no memory for it
          variationFailed(v.error);
          continue;
        }
        TreeNode* node = aircraft->AdoptChild(std::move(v.node));
        if (!v.data) {
          // Every variation carries a record: one that failed before it got its own gets the
          // placeholder, so the list and pages treat it as a variation without thumbnail.
          v.data = std::make_unique<ThumbnailRecord>();
          v.data->Folder = QString::fromStdString(files::FolderPart(r.cfg.toStdString()));
        }
        // The record, made by a worker, copied here for the same reason as the nodes.
        auto owned = std::make_unique<ThumbnailRecord>(*v.data);
        if (folder.isNull() || owned->Folder != folder) folder = Own(owned->Folder);
        owned->Folder = folder;
        owned->ThumbnailFile = Own(owned->ThumbnailFile);
        v.data.reset();
        ThumbnailRecord* record = catalogue.Adopt(std::move(owned));
        node->Data = record;
        if (record->ThumbnailPending) catalogue.PendingThumbnails.push_back(record);
        catalogue.Index.Add(sectionIndex, aircraft->ChildCount() - 1, v.searchText);
        if (v.failed) {
          variationFailed(v.error);
          continue;
        }
        WriteLogMessage(v.line);
      } catch (...) {
        variationFailed(ErrorMessage(std::current_exception()));
      }
    }
  } catch (...) {
    fileFailed(ErrorMessage(std::current_exception()));
  }
  if (!r.disabledError.isEmpty()) {
    WriteLog(u" (ERR) Error while loading %s", {r.disabledPath});
    WriteLog(u"       %s", {r.disabledError});
  }
}

}  // namespace

DisabledSection ReadDisabledSection(const QString& cfgPath, int index) {
  DisabledSection out;
  const std::string path = files::FolderPart(aircraftcfg::NativePath(cfgPath)) +
                           std::string(aircraftcfg::kDisabledSectionsFile);
  if (index < 0 || !Exists(path) || !ReadRefusal(path).empty()) return out;
  const auto bytes = files::ReadFile(path);
  if (!bytes) return out;
  const std::string_view b = *bytes;
  out.encoding = text::DetectEncoding(b);
  std::vector<std::size_t> starts;
  ini::ForEachLine(b, [&](const ini::IniLine& line) {
    if (line.kind == ini::IniLine::Kind::Section) starts.push_back(line.start);
  });
  if (std::size_t(index) >= starts.size()) return out;
  const std::size_t begin = starts[std::size_t(index)];
  const std::size_t end =
      std::size_t(index) + 1 < starts.size() ? starts[std::size_t(index) + 1] : b.size();
  out.found = true;
  for (auto& [name, value] : KeysOfBlock(b.substr(begin, end - begin)))
    out.keys.emplace_back(std::string(name), std::move(value));
  return out;
}

void SetBuildFaultForTesting(std::function<void(const QString& cfgFile, int section)> fault) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(fault);
}

QStringList SearchFoldersOf(const ini::IniFile& settings) {
  QStringList folders;
  const int dirCount = settings.ReadInteger("Directories", "DirCount", 0);
  for (int i = 0; i < dirCount; ++i) {
    const std::string raw = settings.ReadString("Directories", "Dir" + std::to_string(i), "");
    folders.append(Text(text::Decode(raw, settings.encoding())));
  }
  return folders;
}

void BuildDatabase(Catalogue& catalogue, const ini::IniFile& settings, BuildObserver& observer,
                   const BuildOptions& options) {
  BuildOptions withLists = options;
  withLists.followed = simulators::FollowedOf(settings);
  if (withLists.disabledAircraft.isEmpty())
    withLists.disabledAircraft = DisabledAircraftFolder(settings);
  BuildDatabase(catalogue, SearchFoldersOf(settings), observer, withLists);
}

void BuildDatabase(Catalogue& catalogue, const QStringList& searchFolders,
                   BuildObserver& observer, const BuildOptions& options) {
  observer.SetHeadline(QStringLiteral("Loading Database. This can take several minutes."));
  WriteLog(u"Building Runtime Database");
  catalogue.Clear();
  catalogue.AircraftFiles.clear();
  catalogue.SearchFolders.clear();
  catalogue.FollowedSimulator.clear();
  catalogue.SimulatorFolders.clear();
  WriteLog(u"Searching for Aircraft Files");

  // The thumbnail cache: decoded thumbnails come from it when their files did not change.
  const std::shared_ptr<thumbs::ThumbStore>& cache = options.cache;
  if (cache) cache->BeginBuild();
  Reader reader(options.threads, options.thumbnailsLater, cache);
  std::unordered_map<std::u16string, int> aircraftIndex;
  // A file's lines after its "(C)" line.
  const auto merge = [&](FileResult& r) {
    if (r.notFound) {
      WriteLog(u" (-) Not found %s", {r.cfg});
    } else {
      MergeFile(catalogue, r, aircraftIndex);
    }
  };
  std::optional<Merger> merger;
  if (!reader.Sequential()) merger.emplace(reader, merge);
  bool inDisabled = false;  // the search is in the folder of disabled aircraft
  const auto onFound = [&reader, &inDisabled](const QString& entry,
                                              std::shared_ptr<const detail::FoundFolder> folder) {
    reader.Add(entry, std::move(folder), inDisabled);
  };
  const bool following = options.followed.Follows();
  const bool disabledThere =
      !options.disabledAircraft.isEmpty() && QFileInfo(options.disabledAircraft).isDir();
  // Kept only when a simulator's folders or the disabled aircraft come after.
  detail::FolderIds searched;
  const bool collect = following || disabledThere;
  for (qsizetype i = 0; i < searchFolders.size() && !observer.Cancelled(); ++i) {
    const QString& folder = searchFolders.at(i);
    detail::FindAircraftFiles(folder, catalogue.AircraftFiles, &observer, onFound, reader.Pool(),
                              collect ? &searched : nullptr);
    catalogue.SearchFolders.append(folder);
    WriteLog(u"(D) Path %s", {folder});
  }
  if (following && !observer.Cancelled()) {
    // The lists as they are now: an add-on installed since the last build is in this one.
    const simulators::SearchList lists =
        simulators::FoldersToSearch(options.followed, catalogue.SearchFolders,
                                    options.registry.get());
    for (const QString& line : lists.lines) WriteLogMessage(line);
    catalogue.FollowedSimulator = options.followed.name;
    for (const QString& folder : lists.folders) {
      if (observer.Cancelled()) break;
      const bool searchedNow =
          detail::FindAircraftFiles(folder, catalogue.AircraftFiles, &observer, onFound,
                                    reader.Pool(), &searched, detail::Searched::Skip);
      if (!searchedNow) {
        WriteLog(u"(S) (-) Already searched %s", {folder});
        continue;
      }
      catalogue.SimulatorFolders.append(folder);
      WriteLog(u"(S) Path %s", {folder});
    }
  }

  // Last, the aircraft Disable moved out of every folder searched: listed, marked disabled.
  if (disabledThere && !observer.Cancelled()) {
    inDisabled = true;
    const bool searchedNow = detail::FindAircraftFiles(
        options.disabledAircraft, catalogue.AircraftFiles, &observer, onFound, reader.Pool(),
        &searched, detail::Searched::Skip);
    inDisabled = false;
    if (searchedNow) WriteLog(u"(X) Path %s", {options.disabledAircraft});
  }

  WriteLog(u"Loading Aircraft files");
  reader.EndOfFiles();
  const int count = int(catalogue.AircraftFiles.size());
  if (merger) {
    // A cancel stops the files where it would have stopped their merge (the catalogue may
    // hold more, but a cancelled build's catalogue is thrown away).
    for (int i = 0; i < count && !observer.Cancelled(); ++i) {
      std::optional<Merged> m = merger->Next(observer);
      if (!m) break;
      for (const QString& line : m->lines) WriteLogMessage(line);
      observer.SetProgress(m->cfg, i, count);
    }
    merger->Finish();
  } else {
    for (int i = 0; i < count && !observer.Cancelled(); ++i) {
      WriteLog(u"(C) Path %s", {catalogue.AircraftFiles.at(i)});
      FileResult r = reader.Read(std::size_t(i));
      merge(r);
      observer.SetProgress(r.cfg, i, count);
    }
  }

  if (cache) cache->EndBuild(!observer.Cancelled());

  const int aircraftCount = catalogue.Database.ChildCount();
  catalogue.SortedAircraft.reserve(std::size_t(aircraftCount));
  for (int k = 0; k < aircraftCount; ++k) {
    catalogue.SortedAircraft.push_back(
        SortEntry{Text(catalogue.Database.Child(k)->AttributeValue(u"airtype")), k});
  }
  SortByFirstLetter(catalogue.SortedAircraft, aircraftCount - 1);
}

}  // namespace hb
