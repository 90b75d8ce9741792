/*
 * Turns mouse drags on a thin child bar into calls to its owner's callback. Create registers a
 * class with the west-east resize cursor and makes a child of zero size, which the owner places. A
 * press captures the mouse and remembers where in the bar it was taken. Each move then reports the
 * wanted left edge in the parent's coordinates with done false, and the release or a lost capture
 * reports it once more with done true.
 */
#include "ui/view/splitter.h"

#include <windowsx.h>

#include "winfw/controls.h"
#include "winfw/gdi.h"

namespace velmora::ui {
namespace {

constexpr const wchar_t* kSplitterClass = L"VelmoraSplitter";

}  // namespace

bool CSplitter::Create(HWND parent, int id, COLORREF colour, Moved moved) {
  winfw::WindowClassArgs wc;
  wc.name = kSplitterClass;
  wc.cursor = LoadCursorW(nullptr, IDC_SIZEWE);
  if (!winfw::RegisterWindowClass(wc)) return false;
  moved_ = std::move(moved);
  colour_ = colour;
  winfw::WindowArgs args;
  args.class_name = kSplitterClass;
  args.title = kText;
  args.style = WS_CHILD | WS_VISIBLE;
  args.x = args.y = args.width = args.height = 0;
  args.parent = parent;
  args.menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  return Window::Create(args);
}

int CSplitter::LeftInParent() const {
  return winfw::ChildRect(hwnd()).left;
}

LRESULT CSplitter::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      // The offset keeps the bar from jumping under the pointer: with the bar's left edge at 300
      // and the press at x=2, a move to x=12 asks for 300 + 12 - 2 = 310.
      grab_ = GET_X_LPARAM(lparam);
      SetCapture(hwnd());
      return 0;
    case WM_MOUSEMOVE:
      if (grab_ >= 0 && GetCapture() == hwnd() && moved_) {
        moved_(LeftInParent() + GET_X_LPARAM(lparam) - grab_, false);
      }
      return 0;
    case WM_LBUTTONUP:
      if (grab_ >= 0) {
        const int x = LeftInParent() + GET_X_LPARAM(lparam) - grab_;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; with grab_ still set, that
        // handler would report a second, stale end of the drag.
        grab_ = -1;
        if (GetCapture() == hwnd()) ReleaseCapture();
        if (moved_) moved_(x, true);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // The drag ends where the bar stands now (another window took the mouse).
      if (grab_ >= 0) {
        grab_ = -1;
        if (moved_) moved_(LeftInParent(), true);
      }
      return 0;
    case WM_ERASEBKGND:
      // Nothing is erased, because WM_PAINT fills the whole client area.
      return 1;
    case WM_PAINT: {
      winfw::PaintDc paint(hwnd());
      RECT r{};
      GetClientRect(hwnd(), &r);
      winfw::Brush body(CreateSolidBrush(colour_));
      FillRect(paint.get(), &r, body.get());
      // A grip of three short lines in the middle.
      const int cx = (r.left + r.right) / 2;
      const int cy = (r.top + r.bottom) / 2;
      // dy takes -8, 0 and 8, giving three 2-by-4 marks centred on cy-8, cy and cy+8.
      for (int dy = -8; dy <= 8; dy += 8) {
        RECT dot{cx - 1, cy + dy - 2, cx + 1, cy + dy + 2};
        FillRect(paint.get(), &dot, GetSysColorBrush(COLOR_BTNSHADOW));
      }
      return 0;
    }
    default:
      return Default(message, wparam, lparam);
  }
}

}  // namespace velmora::ui
