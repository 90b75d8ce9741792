/*
 * Writes text to the standard output or error stream and tells whether that stream is a console
 * and how wide its window is. It routes the first Ctrl+C or Ctrl+Break to one registered callback
 * and turns a relative path into a full one. A console gets UTF-16 through the console API, while
 * a redirected stream gets UTF-8 bytes.
 */
#include "platform/console.h"

#include <windows.h>

#include <string>
#include <vector>

namespace velmora::platform {
namespace {

void (*g_handler)() = nullptr;
bool g_interrupted = false;

// Only Ctrl+C and Ctrl+Break are taken here. Returning FALSE for other events, or for any
// interrupt after the first, passes them to the next handler.
BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  if (g_interrupted) return FALSE;  // a second Ctrl+C ends the process the usual way
  g_interrupted = true;
  if (g_handler) g_handler();
  return TRUE;
}

HANDLE Handle(Stream stream) {
  return ::GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool IsTerminal(Stream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(Handle(stream), &mode) != 0;
}

// This is the visible window's width, not the whole buffer's. A window spanning columns 0 to 119
// gives 120, and a stream that is not a console gives 0.
int TerminalColumns(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(Handle(stream), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void WriteText(Stream stream, const std::wstring& text) {
  HANDLE handle = Handle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD written = 0;
  if (IsTerminal(stream)) {
    ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // The first conversion passes no buffer, so it only measures the UTF-8 length needed. The second
  // call fills a buffer of exactly that size.
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  if (size <= 0) return;
  std::vector<char> bytes(static_cast<size_t>(size));
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void OnInterrupt(void (*handler)()) {
  g_handler = handler;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

std::wstring AbsolutePath(const std::wstring& path) {
  // The first call returns the length needed including the terminating null, and the second
  // returns the length written without it. A failure, or a result that no longer fits, returns the
  // input unchanged.
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD used = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (used == 0 || used >= size) return path;
  full.resize(used);
  return full;
}

}  // namespace velmora::platform
