#include "common/Heap.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace hb {

void SetUpHeap() {
#if defined(__GLIBC__)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max")))
    return;
  // glibc gives threads that allocate at the same time heaps of their own, up to eight per
  // core, and the program runs a thread per core in three places (the build's readers, the
  // thumbnailer, the list's loader). Each such heap kept the pages its passing buffers had
  // touched, pinned by a few small blocks: a start on 50,000 variations held some 60 MB free
  // in them, and every Reload added to it. Two heaps serve those threads, which mostly wait
  // for the disk or decode whole pictures, without a build measurably slower.
  ::mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace hb
