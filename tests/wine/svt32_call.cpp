// svt32_call: loads the svt32 library by name, as a program would, and makes one create call.
//   svt32_call CFG FOLDER MODE INDEX
// Prints the archive's name and exits 0 when the result is 1, otherwise exits with the result.
// The Wine runs use it to write the same folder through libsvt32.so and through svt32.dll.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/svt32.h"

namespace {

void* Symbol(const char* name) {
#ifdef _WIN32
  static HMODULE lib = ::LoadLibraryA("svt32.dll");
  return lib ? reinterpret_cast<void*>(::GetProcAddress(lib, name)) : nullptr;
#else
  static void* lib = ::dlopen("libsvt32.so", RTLD_NOW | RTLD_LOCAL);
  return lib ? ::dlsym(lib, name) : nullptr;
#endif
}

int g_calls = 0;
void SVT_CALL Count(int32_t, int32_t, const char*) { ++g_calls; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: svt32_call CFG FOLDER MODE INDEX\n");
    return 2;
  }
  auto create = reinterpret_cast<TSVTCreateArchive>(Symbol("SVTCreateArchive"));
  auto progress = reinterpret_cast<TSVTCallbackProgress>(Symbol("SVTCallbackProgress"));
  if (!create || !progress) {
    std::fprintf(stderr, "svt32_call: the library or its exports were not found\n");
    return 3;
  }
  progress(&Count);
  const int32_t mode = std::atoi(argv[3]);
  const int32_t index = std::atoi(argv[4]);
  const char* name = nullptr;
  int32_t rc = create(argv[1], &name, mode, index, 1);
  if (rc != 1) return rc;
  const std::string proposed = name;
  const char* target = argv[2];
  rc = create(argv[1], &target, mode, index, 0);
  std::printf("%s\n%d members\n", proposed.c_str(), g_calls);
  return rc == 1 ? 0 : (rc == 0 ? 4 : rc);
}
