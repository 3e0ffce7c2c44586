// qtenv NAME=VALUE... -- PROGRAM ARGS...: runs PROGRAM with the variables set inside Windows.
// Wine drops every QT_* variable of the Unix environment on the way in, so the emulator wrapper
// (wine-emulator) hands them over through this launcher. Exit code: PROGRAM's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++slashes;
    }
    if (i == arg.size()) {
      out.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back(L'"');
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) return 125;
  int i = 1;
  for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
    const wchar_t* eq = std::wcschr(argv[i], L'=');
    if (!eq) {
      std::fprintf(stderr, "qtenv: %ls is no NAME=VALUE\n", argv[i]);
      return 125;
    }
    ::SetEnvironmentVariableW(std::wstring(argv[i], std::size_t(eq - argv[i])).c_str(), eq + 1);
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: qtenv NAME=VALUE... -- PROGRAM ARGS...\n");
    return 125;
  }
  std::wstring line;
  for (int k = i + 1; k < argc; ++k) line += (line.empty() ? L"" : L" ") + Quoted(argv[k]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
    std::fprintf(stderr, "qtenv: cannot start %ls (error %lu)\n", argv[i + 1], ::GetLastError());
    return 126;
  }
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return int(code);
}
