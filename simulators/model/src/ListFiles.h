#pragma once
// The file layer under the list readers: bounded reads, the INI view of a list file (the
// shared INI line rules) and the add-on.xml reader (QXmlStreamReader).
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hb::simulators::detail {

// The bytes of a regular file of at most limit bytes; nullopt with the reason otherwise
// (missing, a folder, a pipe or device: never waited on, larger, unreadable).
std::optional<std::string> ReadListFile(const QString& path, qint64 limit, QString& why);

// A list file as the profile functions read it: "[name]" sections, key=value lines, blanks
// around both trimmed, a pair of quotes around a value dropped; the first section of a name
// and, within it, the first key of a name win. Names match A-Z blind. A UTF-16 file (with its
// byte-order mark) is read as well as an 8-bit one; 8-bit text is UTF-8 when it is valid UTF-8,
// else Windows-1252.
class ListIni {
 public:
  explicit ListIni(std::string bytes);
  // Every section name (the first of each), in file order.
  const QStringList& Sections() const { return names_; }
  // Keys of a section in file order (the first of each name).
  QStringList Keys(const QString& section) const;
  QString Value(const QString& section, const QString& key, const QString& def = {}) const;
  bool Has(const QString& section, const QString& key) const;

 private:
  struct Section {
    QString name;
    std::vector<std::pair<QString, QString>> keys;
  };
  const Section* Find(const QString& name) const;
  // Names folded A-Z blind, so a file of tens of thousands of sections reads in linear time.
  QHash<QString, std::size_t> index_;  // a section's folded name: where in sections_
  std::vector<Section> sections_;
  std::vector<QHash<QString, std::size_t>> keyIndex_;  // per section: a folded key, where
  QStringList names_;
};

// Sections named prefix + "." + a number ("Package.3"), ordered by number (file order for
// equal numbers); the numbers come back beside them.
std::vector<std::pair<int, QString>> NumberedSections(const ListIni& ini, const QString& prefix);

// Paths compared as the platform's file system does (A-Z blind on Windows).
bool SamePath(const QString& a, const QString& b);
// A path's key for sets: equal keys for paths SamePath takes for one.
QString PathKey(const QString& path);
// True when inner is outer or lies below it (both spelled alike, e.g. canonical).
bool Within(const QString& inner, const QString& outer);

// A value the simulators read as a truth: false for "false", "0", "no" and "off" (any case).
bool TrueUnlessFalse(const QString& value);

// What an add-on.xml says about aircraft folders.
struct AddOnFile {
  QString name;  // AddOn.Name
  struct Component {
    QString name;  // its Name, if any
    QString path;  // its Path, as written
  };
  std::vector<Component> simObjects;  // the SimObjects components with a Path, in file order
  int components = 0;                 // AddOn.Component elements of any category
  int simObjectComponents = 0;        // of those, of Category SimObjects (with a Path or not)
};
// Why a well-formed add-on file names no aircraft folder, for its log line; empty when it does.
QString NoFolderReason(const AddOnFile& file);
// bytes: the file's content. False with the reason when it is no well-formed XML, nested deeper
// than the bound, or not a SimBase.Document. Element names match ignoring letter case, as the
// root's always has (<category>, <path> are read as well).
bool ParseAddOnXml(const std::string& bytes, AddOnFile& out, QString& why);

}  // namespace hb::simulators::detail
