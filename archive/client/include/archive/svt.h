#pragma once
// Run-time binding of the archive library: loaded by file name alone (the platform's search
// order; the build puts it beside the executable, found through an rpath of $ORIGIN), the two
// exports looked up only after a successful load, released at exit. No Qt.
#include "archive/svt32.h"

namespace svt {

#ifdef _WIN32
inline constexpr const char kLibraryFileName[] = "svt32.dll";
#else
inline constexpr const char kLibraryFileName[] = "libsvt32.so";
#endif

struct Binding {
  void* handle = nullptr;                         // empty when loading failed
  TSVTCreateArchive createArchive = nullptr;      // empty unless both exports were found
  TSVTCallbackProgress callbackProgress = nullptr;
};

// Loads `fileName` and looks up both exports. A missing library or a missing export leaves
// both addresses empty; nothing is reported.
Binding Load(const char* fileName);
void Release(Binding& binding);

// The process-wide binding, set once before the main window exists and never changed after.
void Initialize();  // loads kLibraryFileName; later calls do nothing
void Finalize();    // releases the library if it was loaded
const Binding& Library();

// Holds the process-wide binding for the life of main().
class LibraryScope {
 public:
  LibraryScope() { Initialize(); }
  ~LibraryScope() { Finalize(); }
  LibraryScope(const LibraryScope&) = delete;
  LibraryScope& operator=(const LibraryScope&) = delete;
};

}  // namespace svt
