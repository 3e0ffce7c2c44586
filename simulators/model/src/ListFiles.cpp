#include "ListFiles.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "files/files.h"
#include "text/inilines.h"
#include "text/textcodec.h"
#include "simulators/SimulatorLists.h"

namespace hb::simulators::detail {
namespace {

bool SameName(const QString& a, const QString& b) {
  // A-Z blind, as the profile functions compare names.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadListFile(const QString& path, qint64 limit, QString& why) {
  namespace fs = std::filesystem;
  const std::string native = QFile::encodeName(path).toStdString();
  std::error_code ec;
  const fs::file_status status = fs::status(native, ec);
  if (ec || !fs::exists(status)) {
    why = QStringLiteral("it does not exist");
    return std::nullopt;
  }
  if (!fs::is_regular_file(status)) {
    why = fs::is_directory(status) ? QStringLiteral("it is a folder")
                                   : QStringLiteral("it is no regular file");
    return std::nullopt;
  }
  const std::uintmax_t size = fs::file_size(native, ec);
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
  Section* current = nullptr;
  ini::ForEachLine(b, [&](const ini::IniLine& line) {
    if (line.kind == ini::IniLine::Kind::Section) {
      const QString name = decode(line.nameOff, line.nameLen);
      current = nullptr;
      if (Find(name)) return;  // a later section of a name is never read
      sections_.push_back({name, {}});
      names_ << name;
      current = &sections_.back();
      return;
    }
    if (line.kind != ini::IniLine::Kind::Key || !current) return;
    const QString key = decode(line.nameOff, line.nameLen);
    for (const auto& [known, value] : current->keys)
      if (SameName(known, key)) return;
    std::string_view raw = b.substr(line.valueOff, line.valueLen);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
      raw = raw.substr(1, raw.size() - 2);
    current->keys.emplace_back(key, QString::fromStdU16String(text::Decode(raw, encoding)));
  });
}

const ListIni::Section* ListIni::Find(const QString& name) const {
  for (const Section& s : sections_)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

QStringList ListIni::Keys(const QString& section) const {
  QStringList keys;
  if (const Section* s = Find(section))
    for (const auto& [key, value] : s->keys) keys << key;
  return keys;
}

QString ListIni::Value(const QString& section, const QString& key, const QString& def) const {
  if (const Section* s = Find(section))
    for (const auto& [known, value] : s->keys)
      if (SameName(known, key)) return value;
  return def;
}

bool ListIni::Has(const QString& section, const QString& key) const {
  if (const Section* s = Find(section))
    for (const auto& [known, value] : s->keys)
      if (SameName(known, key)) return true;
  return false;
}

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

bool Within(const QString& inner, const QString& outer) {
  if (inner.isEmpty() || outer.isEmpty()) return false;
  if (SamePath(inner, outer)) return true;
  const QString head = outer.endsWith(u'/') ? outer : outer + u'/';
  return inner.size() > head.size() && SamePath(inner.left(head.size()), head);
}

bool TrueUnlessFalse(const QString& value) {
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
      if (depth == 2 && name == u"AddOn.Name") {
        out.name = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        --depth;
      } else if (depth == 2 && name == u"AddOn.Component") {
        inComponent = true;
        component = {};
        category.clear();
      } else if (depth == 3 && inComponent &&
                 (name == u"Category" || name == u"Path" || name == u"Name")) {
        const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        --depth;
        if (name == u"Category")
          category = value;
        else if (name == u"Path")
          component.path = value;
        else
          component.name = value;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == 2 && inComponent) {
        inComponent = false;
        if (category.compare(u"SimObjects", Qt::CaseInsensitive) == 0 && !component.path.isEmpty())
          out.simObjects.push_back(component);
      }
      --depth;
    }
  }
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

}  // namespace hb::simulators::detail
