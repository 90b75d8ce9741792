// CSplitter: the bar between the file list and the preview pane. Dragging it with the mouse tells
// its owner where the bar's left edge should go; the owner lays the window out anew and keeps the
// share.
#pragma once

#include <windows.h>

#include <functional>

#include "winfw/window.h"

namespace velmora::ui {

class CSplitter : public winfw::Window {
 public:
  static constexpr const wchar_t* kText =
      L"Drag to share the width between the list and the preview";

  // `moved(x, done)`: the bar's left edge wanted at x (parent's client coordinates); `done` at
  // the end of a drag.
  using Moved = std::function<void(int x, bool done)>;

  bool Create(HWND parent, int id, COLORREF colour, Moved moved);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  int LeftInParent() const;

  Moved moved_;
  COLORREF colour_ = 0;
  int grab_ = -1;  // where in the bar the pointer took it; -1 while not dragging
};

}  // namespace velmora::ui
