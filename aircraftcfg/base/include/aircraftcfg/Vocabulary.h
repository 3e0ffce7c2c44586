#pragma once
// The words of an aircraft.cfg: section and key names compared as the simulator's profile
// functions compare them (A-Z blind), the [fltsim.N] headers, and the rule that takes a
// variation's texture value to its texture folder and its thumbnail. No Qt.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/files.h"
#include "text/inifile.h"

namespace hb::aircraftcfg {

inline constexpr std::string_view kFltsimPrefix = "fltsim.";
inline constexpr std::string_view kThumbnailFile = "thumbnail.jpg";

// A-Z blind; every other byte or code compares as itself.
using ini::FoldedName;
using ini::SameName;
bool SameName(std::u16string_view a, std::u16string_view b);

// "fltsim.N", as the simulator asks for it.
std::string FltsimSection(long long number);
// N of a header named fltsim.N (letter case ignored, N at most nine decimal digits); -1 for
// other names. canonical is false when N has leading zeros: the simulator never asks for it.
long long FltsimNumber(std::string_view name, bool* canonical = nullptr);
// Named "fltsim." and something after it, whatever that is.
bool IsFltsimLike(std::string_view name);

// Blanks (codes 32 and below) cut at both ends, as the simulator trims a value.
std::string TrimBlanks(std::string_view text);
std::u16string TrimBlanks(std::u16string_view text);

// The subfolder a texture value names: "texture" for a blank value, else "texture." and the
// value trimmed. ModelFolderName does the same for a model value.
std::string TextureFolderName(std::string_view value);
std::u16string TextureFolderName(std::u16string_view value);
std::u16string ModelFolderName(std::u16string_view value);
// Two folder names the file system takes for one, letter case aside as NTFS ignores it (the
// aircraft's own platform), so also beyond A-Z.
bool SameFolderName(std::u16string_view a, std::u16string_view b);
// A texture.* folder by its name (A-Z blind).
bool IsTextureFolderName(std::string_view name);

// A name that stands for a folder of the aircraft's own: one path step, no separator (either
// slash, whatever the platform) and no NUL. Anything else would reach outside the folder.
bool IsOwnFolderName(std::string_view name);
bool IsOwnFolderName(std::u16string_view name);

// The thumbnail a texture value names below aircraftFolder (which ends with '/'), its bytes
// UTF-8: aircraftFolder + texture folder + "/thumbnail.jpg". Empty when the value names no
// folder of the aircraft's own: such a value is never looked up.
std::string ThumbnailPath(std::string_view aircraftFolder, std::string_view textureValue);

// ThumbnailPath as spelled on disk. A value written on a case-blind platform may spell the
// folder or the file otherwise: the exact spelling wins when exists() says it is there (one
// look, the common case), else the folder and then the file are looked up letter case aside,
// and exists() is asked once more for a file found that way. Without a match the exact
// spelling is returned; empty for a value that names no folder of the aircraft's own.
std::string FindThumbnail(std::string_view aircraftFolder, std::string_view textureValue,
                          const std::function<bool(const std::string& path)>& exists,
                          const files::KnownNames& known = {});

// The texture folder a value names, as spelled on disk (without a trailing '/'); nullopt when
// it is not there or the value names no folder of the aircraft's own.
std::optional<std::string> FindTextureFolder(std::string_view aircraftFolder,
                                             std::string_view textureValue);

}  // namespace hb::aircraftcfg
