#include "archive/svt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace svt {
namespace {

Binding g_binding;
bool g_initialized = false;

void* Symbol(void* handle, const char* name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

}  // namespace

Binding Load(const char* fileName) {
  Binding b;
#ifdef _WIN32
  HMODULE h = LoadLibraryA(fileName);
  // Old loaders returned error codes up to 32 instead of a handle.
  if (reinterpret_cast<UINT_PTR>(h) <= 32) return b;
  b.handle = h;
#else
  b.handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (b.handle == nullptr) return b;
#endif
  void* create = Symbol(b.handle, "SVTCreateArchive");
  void* progress = Symbol(b.handle, "SVTCallbackProgress");
  if (create != nullptr && progress != nullptr) {
    b.createArchive = reinterpret_cast<TSVTCreateArchive>(create);
    b.callbackProgress = reinterpret_cast<TSVTCallbackProgress>(progress);
  }
  return b;
}

void Release(Binding& binding) {
  if (binding.handle != nullptr) {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(binding.handle));
#else
    dlclose(binding.handle);
#endif
  }
  binding = Binding{};
}

void Initialize() {
  if (g_initialized) return;
  g_initialized = true;
  g_binding = Load(kLibraryFileName);
}

void Finalize() { Release(g_binding); }

const Binding& Library() { return g_binding; }

}  // namespace svt
