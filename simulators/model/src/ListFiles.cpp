/*
 * Reads list files from disk within a size bound and turns their bytes into two views: sections
 * with keys for INI files, and a name with SimObjects components for add-on.xml. ReadListFile
 * delivers raw bytes; the caller hands them to ListIni or ParseAddOnXml, which settle the text
 * encoding themselves. ListIni does its parsing in the constructor and afterwards answers lookups
 * from hash indexes. Failures come back as a phrase in why, worded to follow a file's name in a
 * log line. The path helpers compare spellings alone and do not look at the disk.
 */
#include "ListFiles.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "aircraftcfg/Paths.h"
#include "files/files.h"
#include "simulators/SimulatorLists.h"
#include "text/inilines.h"
#include "text/textcodec.h"

namespace hb::simulators::detail {
namespace {

using aircraftcfg::FoldedName;
using aircraftcfg::SameName;

}  // namespace

std::optional<std::string> ReadListFile(const QString& path, qint64 limit, QString& why) {
  namespace fs = std::filesystem;
  const std::string native = QFile::encodeName(path).toStdString();
  std::error_code ec;
  const fs::file_status status = fs::status(native, ec);
  if (ec || !fs::exists(status)) {
    // ReadList in SimulatorLists.cpp compares against this exact text to tell a missing list from
    // an unreadable one, so the wording must change in both places.
    why = QStringLiteral("it does not exist");
    return std::nullopt;
  }
  if (!fs::is_regular_file(status)) {
    why = fs::is_directory(status) ? QStringLiteral("it is a folder")
                                   : QStringLiteral("it is no regular file");
    return std::nullopt;
  }
  const std::uintmax_t size = fs::file_size(native, ec);
  // A failed size query does not refuse the file here; the bounded read below then decides. The
  // message counts in KB: a limit of 1048576 bytes shows as 1024.
  if (!ec && size > std::uintmax_t(limit)) {
    why = QStringLiteral("it is larger than %1 KB").arg(limit >> 10);
    return std::nullopt;
  }
  // The read itself checks again: a file swapped meanwhile is still held to the bound, and
  // opening never waits on a pipe.
  std::optional<std::string> bytes = files::ReadFile(native, std::uint64_t(limit));
  if (!bytes) why = QStringLiteral("it cannot be read");
  return bytes;
}

ListIni::ListIni(std::string bytes) {
  bytes = text::Utf16AsUtf8(std::move(bytes));
  const text::Encoding encoding = text::DetectEncoding(bytes);
  const std::string_view b(bytes);
  auto decode = [&](std::size_t off, std::size_t len) {
    return QString::fromStdU16String(text::Decode(b.substr(off, len), encoding));
  };
  constexpr std::size_t kNone = std::size_t(-1);
  std::size_t current = kNone;  // the section the key lines go to
  ini::ForEachLine(b, [&](const ini::IniLine& line) {
    if (line.kind == ini::IniLine::Kind::Section) {
      const QString name = decode(line.nameOff, line.nameLen);
      // Cleared first, so the keys below a repeated section go nowhere: with [A] x=1 and later [a]
      // x=2, the second x is dropped and Value gives 1.
      current = kNone;
      const QString folded = FoldedName(name);
      if (index_.contains(folded)) return;  // a later section of a name is never read
      index_.insert(folded, sections_.size());
      current = sections_.size();
      sections_.push_back({name, {}});
      // Grows in step with sections_, since Value uses a section's position there to find its key
      // index.
      keyIndex_.emplace_back();
      names_ << name;
      return;
    }
    if (line.kind != ini::IniLine::Kind::Key || current == kNone) return;
    const QString key = decode(line.nameOff, line.nameLen);
    Section& section = sections_[current];
    QHash<QString, std::size_t>& keys = keyIndex_[current];
    const QString folded = FoldedName(key);
    if (keys.contains(folded)) return;
    keys.insert(folded, section.keys.size());
    std::string_view raw = b.substr(line.valueOff, line.valueLen);
    // The quotes come off before decoding: "C:\Add" becomes C:\Add and a pair with nothing between
    // gives an empty value, while a lone quote character stays, as it is shorter than a pair.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
      raw = raw.substr(1, raw.size() - 2);
    section.keys.emplace_back(key, QString::fromStdU16String(text::Decode(raw, encoding)));
  });
}

const ListIni::Section* ListIni::Find(const QString& name) const {
  const auto it = index_.constFind(FoldedName(name));
  return it == index_.constEnd() ? nullptr : &sections_[*it];
}

QStringList ListIni::Keys(const QString& section) const {
  QStringList keys;
  if (const Section* s = Find(section))
    for (const auto& [key, value] : s->keys) keys << key;
  return keys;
}

// A key that is there without a value gives an empty string, not def; def stands for a missing
// section or key.
QString ListIni::Value(const QString& section, const QString& key, const QString& def) const {
  const Section* s = Find(section);
  if (!s) return def;
  const QHash<QString, std::size_t>& keys = keyIndex_[std::size_t(s - sections_.data())];
  const auto it = keys.constFind(FoldedName(key));
  return it == keys.constEnd() ? def : s->keys[*it].second;
}

// For the prefix Package the head is "Package.", 8 characters, so "package.12" gives 12, while
// "Package.", "Package.x" and negative numbers are passed over. Sorting by number puts 9 before
// 10, which sorting by name would not.
std::vector<std::pair<int, QString>> NumberedSections(const ListIni& ini, const QString& prefix) {
  std::vector<std::pair<int, QString>> found;
  const QString head = prefix + u'.';
  for (const QString& name : ini.Sections()) {
    if (name.size() <= head.size() || !SameName(name.left(head.size()), head)) continue;
    bool ok = false;
    const int number = name.mid(head.size()).toInt(&ok);
    if (ok && number >= 0) found.emplace_back(number, name);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return found;
}

bool SamePath(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
  return a.compare(b, Qt::CaseInsensitive) == 0;
#else
  return a == b;
#endif
}

QString PathKey(const QString& path) {
#ifdef Q_OS_WIN
  return path.toCaseFolded();
#else
  return path;
#endif
}

bool Within(const QString& inner, const QString& outer) {
  if (inner.isEmpty() || outer.isEmpty()) return false;
  if (SamePath(inner, outer)) return true;
  // The closing slash keeps a sibling out: /a/bc starts with /a/b but not with /a/b/. A root such
  // as / has its slash already.
  const QString head = outer.endsWith(u'/') ? outer : outer + u'/';
  return inner.size() > head.size() && SamePath(inner.left(head.size()), head);
}

bool TrueUnlessFalse(const QString& value) {
  // A missing key arrives here as an empty string and so counts as true.
  const QString v = value.trimmed().toLower();
  return v != u"false" && v != u"0" && v != u"no" && v != u"off";
}

bool ParseAddOnXml(const std::string& bytes, AddOnFile& out, QString& why) {
  out = {};
  // Without a declared encoding XML is UTF-8; files saved as Windows-1252 without saying so
  // are common beside the simulators, so such bytes are taken as Windows-1252.
  const std::string_view head = std::string_view(bytes).substr(0, 200);
  const bool declared =
      head.find("encoding") != std::string_view::npos && head.substr(0, 5) == "<?xml";
  QXmlStreamReader xml;
  QString decoded;
  if (declared || text::HasUtf8Bom(bytes) || text::IsValidUtf8(bytes) ||
      (bytes.size() >= 2 && (bytes[0] == '\xFF' || bytes[0] == '\xFE'))) {
    xml.addData(QByteArray::fromStdString(bytes));
  } else {
    decoded = QString::fromStdU16String(text::Decode(bytes, text::Encoding::Windows1252));
    xml.addData(decoded);
  }
  int depth = 0;
  bool root = true;
  bool seenRoot = false;
  AddOnFile::Component component;
  QString category;
  bool inComponent = false;
  // depth is the level of the element being read: the root is 1, AddOn.Name and AddOn.Component
  // are 2, a component's fields are 3. The same names at other levels are ignored.
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (++depth > kXmlDepthLimit) {
        why = QStringLiteral("it is nested deeper than %1 levels").arg(kXmlDepthLimit);
        return false;
      }
      const QStringView name = xml.name();
      if (root) {
        root = false;
        seenRoot = true;
        if (name.compare(u"SimBase.Document", Qt::CaseInsensitive) != 0) {
          why = QStringLiteral("it is no add-on file (its root is %1)").arg(name.toString());
          return false;
        }
        continue;
      }
      // Every element name ignoring letter case, as the root's.
      auto is = [&name](QStringView wanted) {
        return name.compare(wanted, Qt::CaseInsensitive) == 0;
      };
      if (depth == 2 && is(u"AddOn.Name")) {
        out.name = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        // readElementText has already consumed the end tag, so the EndElement branch will not see
        // it and the level must be taken back here.
        --depth;
      } else if (depth == 2 && is(u"AddOn.Component")) {
        inComponent = true;
        // Emptied at the start of a component, else one without a Path or Category would take over
        // those of the one before.
        component = {};
        category.clear();
      } else if (depth == 3 && inComponent && (is(u"Category") || is(u"Path") || is(u"Name"))) {
        const bool isCategory = is(u"Category"), isPath = is(u"Path");
        const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        --depth;
        if (isCategory)
          category = value;
        else if (isPath)
          component.path = value;
        else
          component.name = value;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      // At level 2 this is the component's own end tag. Its Category is judged here because it may
      // stand after the Path in the file.
      if (depth == 2 && inComponent) {
        inComponent = false;
        ++out.components;
        if (category.compare(u"SimObjects", Qt::CaseInsensitive) == 0) {
          ++out.simObjectComponents;
          if (!component.path.isEmpty()) out.simObjects.push_back(component);
        }
      }
      --depth;
    }
  }
  // The loop also ends on an error, so out may hold components from the part before it; its
  // content counts just when true is returned.
  if (xml.hasError()) {
    why = QStringLiteral("it is no well-formed XML (line %1: %2)")
              .arg(xml.lineNumber())
              .arg(xml.errorString());
    return false;
  }
  if (!seenRoot) {
    why = QStringLiteral("it holds no XML element");
    return false;
  }
  return true;
}

QString NoFolderReason(const AddOnFile& file) {
  if (!file.simObjects.empty()) return {};
  if (file.components == 0) return QStringLiteral("it holds no AddOn.Component");
  if (file.simObjectComponents == 0)
    return file.components == 1
               ? QStringLiteral("its one AddOn.Component is not of Category SimObjects")
               : QStringLiteral("none of its %1 AddOn.Component elements is of Category SimObjects")
                     .arg(file.components);
  return file.simObjectComponents == 1
             ? QStringLiteral("its SimObjects component names no Path")
             : QStringLiteral("its SimObjects components name no Path");
}

}  // namespace hb::simulators::detail
