// Text on the system clipboard.
#pragma once

#include <windows.h>

#include <string>

namespace velmora::winfw {

// Puts `text` on the clipboard as Unicode text, owned by `owner`; false when the clipboard
// could not be opened or the memory not had.
bool SetClipboardText(HWND owner, const std::wstring& text);

// The clipboard's Unicode text, or "" when it holds none.
std::wstring ClipboardText(HWND owner);

}  // namespace velmora::winfw
