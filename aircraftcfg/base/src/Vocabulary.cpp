#include "aircraftcfg/Vocabulary.h"

#include "text/textcodec.h"

namespace hb::aircraftcfg {
namespace {

template <class C>
C LowerAZ(C c) {
  return (c >= C('A') && c <= C('Z')) ? C(c + 32) : c;
}

template <class View>
bool SameAZ(View a, View b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAZ(a[i]) != LowerAZ(b[i])) return false;
  return true;
}

template <class View>
View TrimmedView(View s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<std::make_unsigned_t<typename View::value_type>>(s[b]) <= 32) ++b;
  while (e > b && static_cast<std::make_unsigned_t<typename View::value_type>>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

template <class View>
bool OwnName(View name) {
  using C = typename View::value_type;
  return !name.empty() &&
         name.find_first_of(std::basic_string<C>{C('/'), C('\\'), C(0)}) == View::npos;
}

}  // namespace

bool SameName(std::u16string_view a, std::u16string_view b) { return SameAZ(a, b); }

std::string FltsimSection(long long number) {
  return std::string(kFltsimPrefix) + std::to_string(number);
}

long long FltsimNumber(std::string_view name, bool* canonical) {
  const std::size_t p = kFltsimPrefix.size();
  if (name.size() <= p || name.size() > p + 9) return -1;
  if (!SameName(name.substr(0, p), kFltsimPrefix)) return -1;
  long long v = 0;
  for (char c : name.substr(p)) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  if (canonical) *canonical = name.size() == p + 1 || name[p] != '0';
  return v;
}

bool IsFltsimLike(std::string_view name) {
  return name.size() > kFltsimPrefix.size() &&
         SameName(name.substr(0, kFltsimPrefix.size()), kFltsimPrefix);
}

std::string TrimBlanks(std::string_view text) { return std::string(TrimmedView(text)); }
std::u16string TrimBlanks(std::u16string_view text) { return std::u16string(TrimmedView(text)); }

std::string TextureFolderName(std::string_view value) {
  const std::string_view v = TrimmedView(value);
  return v.empty() ? std::string("texture") : "texture." + std::string(v);
}

std::u16string TextureFolderName(std::u16string_view value) {
  const std::u16string_view v = TrimmedView(value);
  return v.empty() ? std::u16string(u"texture") : u"texture." + std::u16string(v);
}

std::u16string ModelFolderName(std::u16string_view value) {
  const std::u16string_view v = TrimmedView(value);
  return v.empty() ? std::u16string(u"model") : u"model." + std::u16string(v);
}

bool SameFolderName(std::u16string_view a, std::u16string_view b) {
  return a == b || files::FoldedName(text::ToUtf8(a)) == files::FoldedName(text::ToUtf8(b));
}

bool IsTextureFolderName(std::string_view name) {
  constexpr std::string_view prefix = "texture.";
  return name.size() >= prefix.size() && SameName(name.substr(0, prefix.size()), prefix);
}

bool IsOwnFolderName(std::string_view name) { return OwnName(name); }
bool IsOwnFolderName(std::u16string_view name) { return OwnName(name); }

std::string ThumbnailPath(std::string_view aircraftFolder, std::string_view textureValue) {
  const std::string folder = TextureFolderName(textureValue);
  if (!IsOwnFolderName(folder)) return {};
  return std::string(aircraftFolder) + folder + '/' + std::string(kThumbnailFile);
}

std::string FindThumbnail(std::string_view aircraftFolder, std::string_view textureValue,
                          const std::function<bool(const std::string& path)>& exists,
                          const files::KnownNames& known) {
  const std::string exact = ThumbnailPath(aircraftFolder, textureValue);
  if (exact.empty() || exists(exact)) return exact;
  std::string dir = std::string(aircraftFolder) + TextureFolderName(textureValue);
  if (const auto onDisk = files::ResolveCaseInsensitive(dir, known)) dir = *onDisk;
  const std::string file = dir + '/' + std::string(kThumbnailFile);
  if (const auto onDisk = files::ResolveCaseInsensitive(file, known)) {
    exists(*onDisk);
    return *onDisk;
  }
  return file;
}

std::optional<std::string> FindTextureFolder(std::string_view aircraftFolder,
                                             std::string_view textureValue) {
  const std::string name = TextureFolderName(textureValue);
  if (!IsOwnFolderName(name)) return std::nullopt;
  std::string folder = std::string(aircraftFolder) + name;
  if (!files::IsFolder(folder)) {
    const auto found = files::ResolveCaseInsensitive(folder + '/');
    if (!found) return std::nullopt;
    folder = *found;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return files::IsFolder(folder) ? std::optional<std::string>(folder) : std::nullopt;
}

}  // namespace hb::aircraftcfg
