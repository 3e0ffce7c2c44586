// svt32.dll's start: its callers hand over and expect ANSI code page paths, so every path
// inside the DLL is that text (its own copy of the file helpers).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "files/files.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) hb::files::UseAnsiPathText();
  return TRUE;
}
