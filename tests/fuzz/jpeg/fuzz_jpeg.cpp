// The JPEG completeness check reads thumbnail files from the user's disk: any bytes at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "JpegCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool complete = hb::IsCompleteJpeg(bytes);
  // Whatever follows a complete picture's end marker cannot make it incomplete.
  if (complete && !hb::IsCompleteJpeg(bytes + "\xff\xd8 trailing")) std::abort();
  return 0;
}
