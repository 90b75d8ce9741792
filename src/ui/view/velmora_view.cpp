/*
 * Carries out the main view's work. WM_CREATE makes the fonts, the bitmaps and the controls, then
 * shows the created step. Each WM_SIZE places every control from ComputeViewLayout, and WM_PAINT
 * draws the banner, the body and the footer through a memory DC. Commands, notifications, colour
 * requests and owner-draw requests are routed to the buttons and the handlers. Worker threads
 * reach the view only through proxy_: their calls arrive as kMsgJobCall and kMsgJobQueued and are
 * also drained on kJobQueueTimer, all on this thread.
 */
#include "ui/view/velmora_view.h"

#include <richedit.h>
#include <wchar.h>

#include "ui/frame/main_frame.h"
#include "ui/resource_ids.h"
#include "ui/view/rich_text.h"
#include "ui/view/view_layout.h"
#include "winfw/bitmaps.h"
#include "winfw/memory_dc.h"

namespace velmora::ui {

namespace {

constexpr const wchar_t* kViewClass = L"VelmoraView";
constexpr COLORREF kBodyColour = RGB(252, 230, 154);

// Reads only the window's own WS_VISIBLE style, so a control counts as shown even while its parent
// is hidden; null counts as hidden.
bool IsShown(HWND hwnd) {
  return hwnd != nullptr && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool IsPushButton(HWND hwnd) {
  wchar_t name[16] = {};
  // The class name is compared without case; 16 characters hold "Button".
  if (hwnd == nullptr || GetClassNameW(hwnd, name, 16) == 0 || _wcsicmp(name, L"Button") != 0) {
    return false;
  }
  // BS_TYPEMASK leaves check boxes and radio buttons out; the owner-drawn image buttons count as
  // push buttons.
  const LONG_PTR type = GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

void Place(HWND hwnd, const RECT& r) {
  if (hwnd != nullptr) MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

CVelmoraView::CVelmoraView(CMainFrame& frame) : frame_(frame), proxy_(*this) {}

CVelmoraView::~CVelmoraView() {
  // The frame's pointer is cleared only while it still points at this view.
  if (frame_.m_pView == this) frame_.m_pView = nullptr;
  if (images_ != nullptr) ImageList_Destroy(images_);
}

bool CVelmoraView::Create(HWND parent, int id) {
  winfw::WindowClassArgs wc;
  wc.name = kViewClass;
  if (!winfw::RegisterWindowClass(wc)) return false;
  winfw::WindowArgs args;
  args.class_name = kViewClass;
  args.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  args.ex_style = WS_EX_ACCEPTFILES;
  args.x = args.y = args.width = args.height = 0;
  args.parent = parent;
  args.menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  if (!Window::Create(args)) return false;
  // The proxy gets the handle only once the window exists, together with FlushLog as its
  // before-box hook, so gathered log lines are written then.
  proxy_.set_view(hwnd());
  proxy_.set_before_box([this] { FlushLog(); });
  return true;
}

JobContext CVelmoraView::context() {
  JobContext context;
  // The context holds pointers into frame_ and proxy_, so it is good only while both live.
  context.job_running = &frame_.job_running();
  context.view = &proxy_;
  return context;
}

HWND CVelmoraView::StaticLabel(const wchar_t* text, HFONT font, DWORD style) {
  winfw::ControlArgs args;
  args.parent = hwnd();
  // Every label shares this id, which OnCtlColor uses to paint it in the body colour.
  args.id = IDC_TARVIK_STATIC;
  args.text = text;
  args.style = WS_VISIBLE | style;
  args.font = font;
  return winfw::CreateControl(args);
}

int CVelmoraView::OnCreate() {
  background_.Reset(CreateSolidBrush(kBodyColour));
  regular_font_.Reset(CreateFontW(18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  FF_SWISS, L"Times New Roman"));
  bold_font_.Reset(CreateFontW(16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS,
                               L"Arial"));
  banner_ = winfw::LoadBitmapResource(IDB_BANNER);
  banner_filler_ = winfw::LoadBitmapResource(IDB_BANNER_FILLER);
  footer_ = winfw::LoadBitmapResource(IDB_FOOTER);
  footer_logo_ = winfw::LoadBitmapResource(IDB_FOOTER_LOGO);
  list_background_source_ = winfw::LoadBitmapResource(IDB_LIST_BACKGROUND);
  // Returning -1 from WM_CREATE makes the window's creation fail.
  if (!CreateControls()) return -1;

  // Creation step: the flags and the controls as a fresh start shows them.
  frame_.m_pView = this;
  SendMessageW(media_check_, BM_SETCHECK, BST_CHECKED, 0);
  ClearEntries();
  ApplyCreatedStep();
  return 0;
}

void CVelmoraView::OnSize(int width, int height) {
  const ViewLayout l =
      ComputeViewLayout(width, height, IsShown(file_label_), IsShown(total_label_), pane_share_);
  Place(select_.hwnd(), l.select);
  Place(remove_.hwnd(), l.remove);
  Place(repair_.hwnd(), l.repair);
  Place(preview_label_, l.preview_label);
  Place(show_cells_, l.show_cells);
  Place(show_picture_, l.show_picture);
  Place(list_.hwnd(), l.file_list);
  RenewListBackground(l.list_background.cx, l.list_background.cy);
  Place(splitter_.hwnd(), l.splitter);
  PlacePreview(l.preview);
  Place(save_label_, l.save_label);
  Place(destination_.hwnd(), l.destination);
  Place(browse_.hwnd(), l.browse);
  Place(save_.hwnd(), l.save);
  Place(media_check_, l.media_check);
  Place(stop_.hwnd(), l.stop);
  Place(exit_.hwnd(), l.exit);
  Place(help_, l.help_box);
  // Taken before the move, so the old and new heights can be compared.
  const RECT log_before = winfw::ChildRect(log_);
  Place(log_, l.log);
  // A log that changed its height (the progress rows came or went) keeps its last line in
  // sight.
  if (log_ != nullptr && log_before.bottom - log_before.top != l.log.bottom - l.log.top) {
    ShowLastLine(log_);
  }
  // Hidden rows are not moved and keep their last place.
  if (IsShown(file_label_)) {
    Place(file_label_, l.file_label);
    Place(file_bar_.hwnd(), l.file_bar);
  }
  if (IsShown(total_label_)) {
    Place(total_label_, l.total_label);
    Place(total_bar_.hwnd(), l.total_bar);
  }
  // No erase, because Paint covers the whole client area.
  InvalidateRect(hwnd(), nullptr, FALSE);
}

void CVelmoraView::RenewListBackground(int width, int height) {
  // Does nothing without a source bitmap, a list window or a size above zero.
  if (!list_background_source_ || list_.hwnd() == nullptr || width <= 0 || height <= 0) return;
  // A relayout that leaves the list its size (a job showing its progress rows) keeps the
  // picture the list holds: scaling it anew takes a good part of a relayout.
  if (width == list_background_size_.cx && height == list_background_size_.cy) return;
  winfw::Bitmap scaled(static_cast<HBITMAP>(
      CopyImage(list_background_source_.get(), IMAGE_BITMAP, width, height, LR_CREATEDIBSECTION)));
  // When scaling fails, the list keeps its old picture and the stored size stays unchanged.
  if (!scaled) return;
  LVBKIMAGEW image{};
  image.ulFlags = LVBKIF_SOURCE_HBITMAP | LVBKIF_STYLE_TILE;
  image.hbm = scaled.get();
  // The list takes the bitmap over and deletes the one it held before.
  if (SendMessageW(list_.hwnd(), LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&image))) {
    // The list now owns the bitmap, so the wrapper lets go of it. On failure the wrapper deletes
    // it, and the size stays old so the next relayout tries again.
    scaled.Release();
    list_background_size_ = {width, height};
  }
  InvalidateRect(list_.hwnd(), nullptr, TRUE);
}

void CVelmoraView::Paint(HDC target, const RECT& client) {
  winfw::MemoryPaintDc buffer(target);
  const HDC dc = buffer.dc();
  // GetClientRect gives left and top 0, so right and bottom are the width and the height.
  const int w = client.right;
  const int h = client.bottom;
  winfw::MemoryDc source(dc);
  // Without stretch the bitmap is copied at its own size and width and height are ignored. With
  // stretch the whole bitmap is scaled into the rectangle using HALFTONE.
  auto blit = [&](HBITMAP bitmap, int x, int y, int width, int height, bool stretch) {
    if (bitmap == nullptr) return;
    const SIZE size = winfw::BitmapSize(bitmap);
    winfw::SelectObj select(source.get(), bitmap);
    if (stretch) {
      SetStretchBltMode(dc, HALFTONE);
      StretchBlt(dc, x, y, width, height, source.get(), 0, 0, size.cx, size.cy, SRCCOPY);
    } else {
      BitBlt(dc, x, y, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
    }
  };
  blit(banner_.get(), 0, 0, 0, 0, false);
  // The filler is drawn only when w > 273; at w=800 it is stretched over the 400 pixels right of
  // x=400.
  if (w - 100 > 173 && banner_filler_) {
    blit(banner_filler_.get(), 400, 0, w - 400, winfw::BitmapSize(banner_filler_.get()).cy, true);
  }
  // The body ends at h-50, but the footer starts at h-60 and is drawn after it, so the footer
  // covers the body's last 10 pixels.
  RECT body{0, 72, w, h - 50};
  FillRect(dc, &body, background_.get());
  if (footer_) blit(footer_.get(), 0, h - 60, w, winfw::BitmapSize(footer_.get()).cy, true);
  blit(footer_logo_.get(), 0, h - 60, 0, 0, false);
}

LRESULT CVelmoraView::OnCtlColor(UINT message, HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  // The destination field chooses its own colours first; its brush is returned when it handles the
  // request.
  if (id == ID_TARVIK_BROWSE_EDIT_CTRL) {
    bool handled = false;
    const LRESULT brush =
        destination_.OnReflected(message, reinterpret_cast<WPARAM>(dc), 0, handled);
    if (handled) return brush;
  }
  // The default handling runs first so that the changes below override its settings in the DC.
  const LRESULT base =
      Default(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  // The labels, the Extract Media box and the two preview choices take the body brush and a
  // transparent background, so they blend into the body.
  if (id == IDC_TARVIK_STATIC || id == ID_CHECK_BTN_EXTRACT_FILE_CONTENT ||
      id == ID_PREVIEW_SHOW_CELLS || id == ID_PREVIEW_SHOW_PICTURE) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, kBodyColour);
    return reinterpret_cast<LRESULT>(background_.get());
  }
  return base;
}

LRESULT CVelmoraView::OnNotify(NMHDR* header) {
  if (header->hwndFrom == list_.hwnd()) {
    bool handled = false;
    const LRESULT result =
        list_.OnReflected(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(header), handled);
    if (handled) return result;
  }
  if (header->hwndFrom == grid_.hwnd()) {
    bool handled = false;
    const LRESULT result =
        grid_.OnReflected(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(header), handled);
    if (handled) return result;
  }
  if (header->hwndFrom == sheet_tabs_ && header->code == TCN_SELCHANGE) {
    // The new tab's index, or -1 when none is selected, goes to SelectSheet.
    SelectSheet(static_cast<int>(SendMessageW(sheet_tabs_, TCM_GETCURSEL, 0, 0)));
    return 0;
  }
  return Default(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

bool CVelmoraView::PreTranslateMessage(const MSG& msg) {
  // Only messages for the view or one of its descendants are looked at.
  if (msg.hwnd == nullptr || (msg.hwnd != hwnd() && !IsChild(hwnd(), msg.hwnd))) return false;
  if (msg.message == WM_MOUSEMOVE) {
    // The move is not consumed, so the control still gets it.
    ShowStatusHint(msg.hwnd);
    return false;
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    // Tab and Shift+Tab walk the controls as in a dialog, in reading order; the view is a
    // plain window, so the dialog manager (whose Enter and Escape would reach ids 1 and 2) is
    // not used.
    const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    HWND from = msg.hwnd;
    while (from != nullptr && GetParent(from) != hwnd()) from = GetParent(from);
    if (HWND next = NextTabStop(from, back)) {
      SetFocus(next);
      // The destination field comes with its text selected, ready to be typed over.
      if (next == destination_.hwnd()) SendMessageW(next, EM_SETSEL, 0, -1);
    }
    // Tab is consumed even when no control can take the focus.
    return true;
  }
  // Only push buttons that are direct children of the view; check boxes keep their own Enter
  // handling.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && IsPushButton(msg.hwnd) &&
      GetParent(msg.hwnd) == hwnd()) {
    // Enter presses the focused button, as Space does.
    SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

std::vector<HWND> CVelmoraView::TabOrder() const {
  return {list_.hwnd(),   show_cells_,    show_picture_,  sheet_tabs_,         grid_.hwnd(),
          select_.hwnd(), remove_.hwnd(), repair_.hwnd(), destination_.hwnd(), browse_.hwnd(),
          save_.hwnd(),   stop_.hwnd(),   media_check_,   exit_.hwnd()};
}

HWND CVelmoraView::NextTabStop(HWND from, bool back) const {
  const std::vector<HWND> order = TabOrder();
  const int n = static_cast<int>(order.size());
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (order[static_cast<size_t>(i)] == from) at = i;
  }
  // A control outside the list starts the walk at an end: forward from n-1 reaches index 0, and
  // backward from 0 reaches n-1.
  if (at < 0) at = back ? 0 : n - 1;
  // The last step lands on from itself, so a lone usable control keeps the focus; null when none
  // is shown and enabled.
  for (int step = 1; step <= n; ++step) {
    // The second modulo keeps the index non-negative: going back from 0 with n=14 gives (-1 % 14 +
    // 14) % 14 = 13.
    const int i = ((back ? at - step : at + step) % n + n) % n;
    const HWND candidate = order[static_cast<size_t>(i)];
    if (candidate != nullptr && IsShown(candidate) && IsWindowEnabled(candidate)) return candidate;
  }
  return nullptr;
}

void CVelmoraView::ShowStatusHint(HWND over) {
  // The pointer over the entry list leaves the status bar as it is.
  if (over == entry_list_) return;
  wchar_t text[260] = {};
  // Text longer than 259 characters is cut.
  GetWindowTextW(over, text, 260);
  frame_.SetStatusText(text);
}

LRESULT CVelmoraView::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE:
      OnSize(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_ERASEBKGND:
      // Returns 0 without erasing; Paint covers everything through its buffer, which avoids
      // flicker.
      return 0;
    case WM_TIMER:
      if (wparam == kLogFlushTimer) {
        OnLogTimer();
        return 0;
      }
      if (wparam == kJobQueueTimer) {
        proxy_.Drain();
        return 0;
      }
      return Default(message, wparam, lparam);
    case WM_SETFOCUS:
      // The view itself never keeps the focus; it goes to the file list once that exists.
      if (list_.hwnd() != nullptr) SetFocus(list_.hwnd());
      return 0;
    case WM_PAINT: {
      winfw::PaintDc paint(hwnd());
      RECT client{};
      GetClientRect(hwnd(), &client);
      Paint(paint.get(), client);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(hwnd(), &client);
      // WM_PRINTCLIENT draws the same picture into the DC given in wparam.
      Paint(reinterpret_cast<HDC>(wparam), client);
      return 0;
    }
    case WM_COMMAND:
      return OnCommand(LOWORD(wparam), HIWORD(wparam));
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<NMHDR*>(lparam));
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // Each image button draws itself; TRUE reports the item drawn.
      for (ImageButton* b : {&select_, &remove_, &repair_, &save_, &stop_, &exit_, &browse_}) {
        if (b->hwnd() == item->hwndItem) {
          b->Draw(*item);
          return TRUE;
        }
      }
      return Default(message, wparam, lparam);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return OnCtlColor(message, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case kPreviewRequest:
      OnPreviewRequest(static_cast<int>(wparam));
      return 0;
    case kMsgJobCall:
      // lparam points at the JobCall, which proxy_ carries out on this thread.
      proxy_.OnCall(*reinterpret_cast<const JobCall*>(lparam));
      return 0;
    case kMsgJobQueued:
      proxy_.OnQueued();
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    default:
      return Default(message, wparam, lparam);
  }
}

LRESULT CVelmoraView::OnCommand(int id, int code) {
  // Only clicks act; every other notification is answered with 0.
  if (code != BN_CLICKED) return 0;
  switch (id) {
    case ID_TARVIK_BTN_SELECT_FILES:
      OnSelectFiles();
      break;
    case ID_TARVIK_BTN_REMOVE_FILES:
      OnRemoveFiles();
      break;
    case ID_TARVIK_BTN_RECOVER_FILES:
      OnRepairFiles();
      break;
    case ID_TARVIK_BTN_SAVE_FILES:
      OnSaveFiles();
      break;
    case ID_TARVIK_BTN_BROWSE:
      OnBrowse();
      break;
    case ID_TARVIK_BTN_STOP:
      OnStop();
      break;
    case ID_TARVIK_BTN_EXIT:
      // Exit takes the same path as closing the frame.
      frame_.OnClose();
      break;
    case ID_PREVIEW_SHOW_CELLS:
      ChooseCells(true);
      break;
    case ID_PREVIEW_SHOW_PICTURE:
      ChooseCells(false);
      break;
    default:
      break;  // the Extract Media check box needs nothing
  }
  return 0;
}

}  // namespace velmora::ui
