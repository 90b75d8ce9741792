// The About box and the splash screen, as real windows under the test's own message pump.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/job/working_folder.h"
#include "feedback/link_target.h"
#include "support/gui_harness.h"
#include "ui/about/about_dlg.h"
#include "ui/about/splash_window.h"
#include "ui/about/transparent_static.h"
#include "ui/app/velmora_app.h"
#include "ui/dialogs/dialogs.h"
#include "ui/resource_ids.h"
#include "winfw/bitmaps.h"
#include "winfw/gdi.h"
#include "winfw/window.h"

namespace {

using velmora::ui::CAboutDlg;
using velmora::ui::CSplashWindow;
using velmora::ui::CTarvikTransparentStatic;

// Pumps messages until `done` holds or `ms` pass; true when it held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Steps a test runs from inside a modal loop: a thread timer fires them one by one.
std::vector<std::function<void()>>* g_steps = nullptr;
size_t g_next_step = 0;
void CALLBACK RunNextStep(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_steps == nullptr || g_next_step >= g_steps->size()) {
    KillTimer(nullptr, id);
    return;
  }
  (*g_steps)[g_next_step++]();
}

TEST(AboutBox, ShowsItsTextsIgnoresEnterAndEscapeAndClosesOnOk) {
  HWND box = nullptr;
  bool open_after_keys = false;
  std::vector<std::function<void()>> steps = {
      [&] { box = FindWindowW(L"#32770", velmora::ui::kAboutCaption); },
      [&] {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TextOf(GetDlgItem(box, velmora::ui::kAboutNameLabel)), L"Velmora v1.0");
        EXPECT_EQ(TextOf(GetDlgItem(box, velmora::ui::kAboutMakerLabel)), L"Velmora Software");
        EXPECT_EQ(TextOf(GetDlgItem(box, IDOK)), L"OK");
        HWND ok = GetDlgItem(box, IDOK);
        SetFocus(ok);
        PostMessageW(ok, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(ok, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
      },
      [&] { open_after_keys = IsWindow(box) && IsWindowVisible(box); },
      [&] { SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); },
  };
  g_steps = &steps;
  g_next_step = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, RunNextStep);
  CAboutDlg about;
  const INT_PTR result = about.DoModal(nullptr);
  KillTimer(nullptr, timer);
  g_steps = nullptr;
  EXPECT_TRUE(open_after_keys);
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(IsWindow(box));
}

TEST(AboutBox, TheCloseButtonClosesIt) {
  std::vector<std::function<void()>> steps = {[&] {
    HWND box = FindWindowW(L"#32770", velmora::ui::kAboutCaption);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
  }};
  g_steps = &steps;
  g_next_step = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, RunNextStep);
  CAboutDlg about;
  EXPECT_EQ(about.DoModal(nullptr), IDCANCEL);
  KillTimer(nullptr, timer);
  g_steps = nullptr;
}

// The box opens centred on the window that asked for it, wherever that window is, and stays
// on the work area when that window hangs over the screen's edge.
TEST(AboutBox, OpensCentredOnItsOwnerInsideTheWorkArea) {
  struct Case {
    RECT owner;
    bool centred;
  };
  const Case cases[] = {
      {{300, 200, 1100, 800}, true},
      {{-600, -400, 200, 300}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner.left);
    HWND owner =
        CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, c.owner.left, c.owner.top,
                        c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    RECT box_rect{}, work{};
    std::vector<std::function<void()>> steps = {[&] {
      HWND box = FindWindowW(L"#32770", velmora::ui::kAboutCaption);
      ASSERT_NE(box, nullptr);
      GetWindowRect(box, &box_rect);
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
      work = monitor.rcWork;
      SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }};
    g_steps = &steps;
    g_next_step = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, RunNextStep);
    CAboutDlg about;
    about.DoModal(owner);
    KillTimer(nullptr, timer);
    g_steps = nullptr;
    DestroyWindow(owner);
    if (c.centred) {
      EXPECT_NEAR((box_rect.left + box_rect.right) / 2, (c.owner.left + c.owner.right) / 2, 1);
      EXPECT_NEAR((box_rect.top + box_rect.bottom) / 2, (c.owner.top + c.owner.bottom) / 2, 1);
    }
    EXPECT_GE(box_rect.left, work.left);
    EXPECT_GE(box_rect.top, work.top);
    EXPECT_LE(box_rect.right, work.right);
    EXPECT_LE(box_rect.bottom, work.bottom);
  }
}

// The colour a static control's parent gives its text.
COLORREF TextColourFor(HWND box, HWND control) {
  velmora::winfw::WindowDc screen(nullptr);
  velmora::winfw::MemoryDc dc(screen.get());
  SetTextColor(dc.get(), RGB(1, 2, 3));
  SendMessageW(box, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
               reinterpret_cast<LPARAM>(control));
  return GetTextColor(dc.get());
}

std::vector<std::wstring> g_opened;

// The links stay the statics 1000 to 1002 with their texts, so that a tool reading the box
// finds them; they look like links (link blue, underlined), show the hand over them, and a
// click opens their target (through the opener tests put in place of the shell) and turns
// them the visited colour.
TEST(AboutBox, ItsLinksAreLinks) {
  struct Link {
    int id;
    std::wstring text;
    std::wstring target;
  };
  const Link links[] = {
      {velmora::ui::kAboutSiteLink, L"www.velmora.example", L"https://www.velmora.example/"},
      {velmora::ui::kAboutSupportLink, L"support@velmora.example",
       L"mailto:support@velmora.example"},
      {velmora::ui::kAboutSalesLink, L"sales@velmora.example", L"mailto:sales@velmora.example"},
  };
  g_opened.clear();
  velmora::SetLinkOpenerForTest([](const std::wstring& target) {
    g_opened.push_back(target);
    return 42;  // opened
  });
  HWND box = nullptr;
  std::vector<std::function<void()>> steps = {
      [&] { box = FindWindowW(L"#32770", velmora::ui::kAboutCaption); },
      [&] {
        ASSERT_NE(box, nullptr);
        for (const Link& link : links) {
          SCOPED_TRACE(link.id);
          HWND control = GetDlgItem(box, link.id);
          ASSERT_NE(control, nullptr);
          wchar_t cls[32] = {};
          GetClassNameW(control, cls, 32);
          EXPECT_STREQ(cls, L"Static");
          EXPECT_EQ(TextOf(control), link.text);
          EXPECT_EQ(TextColourFor(box, control), RGB(0, 0, 238));
          LOGFONTW face{};
          GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof face,
                     &face);
          EXPECT_TRUE(face.lfUnderline);
          SetCursor(LoadCursorW(nullptr, IDC_ARROW));
          SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
          EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
          // A click as the mouse makes it: the static tells its parent, the link opens.
          SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
          SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
          EXPECT_EQ(TextColourFor(box, control), RGB(85, 26, 139));
        }
      },
      [&] { SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); },
  };
  g_steps = &steps;
  g_next_step = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, RunNextStep);
  CAboutDlg about;
  EXPECT_EQ(about.DoModal(nullptr), IDOK);
  KillTimer(nullptr, timer);
  g_steps = nullptr;
  velmora::SetLinkOpenerForTest(nullptr);
  const std::vector<std::wstring> expected = {links[0].target, links[1].target, links[2].target};
  EXPECT_EQ(g_opened, expected);
}

// A 40 x 20 picture whose left 10 columns are magenta.
HBITMAP SplashPicture() {
  velmora::winfw::WindowDc screen(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen.get(), 40, 20);
  velmora::winfw::MemoryDc dc(screen.get());
  velmora::winfw::SelectObj select(dc.get(), bitmap);
  RECT all{0, 0, 40, 20}, hole{0, 0, 10, 20};
  velmora::winfw::Brush blue(CreateSolidBrush(RGB(30, 90, 200)));
  velmora::winfw::Brush magenta(CreateSolidBrush(RGB(255, 0, 255)));
  FillRect(dc.get(), &all, blue.get());
  FillRect(dc.get(), &hole, magenta.get());
  return bitmap;
}

TEST(Splash, AppearsTopMostWithMagentaHolesAndGoesOnItsTimer) {
  auto splash = std::make_unique<CSplashWindow>();
  ASSERT_TRUE(splash->CreateSplash(nullptr, L"", 300, 15));
  HWND window = splash->hwnd();
  ASSERT_TRUE(splash->LoadSplashPicture(SplashPicture()));
  splash->ShowSplash();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  EXPECT_STREQ(cls, L"VelmoraSplashClass");
  RECT outer;
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 40);
  EXPECT_EQ(outer.bottom - outer.top, 20);
  velmora::winfw::Region shape(CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(GetWindowRgn(window, shape.get()), ERROR);
  EXPECT_FALSE(PtInRegion(shape.get(), 5, 10));
  EXPECT_TRUE(PtInRegion(shape.get(), 25, 10));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
}

// The program's frame shows its splash as the frame itself first shows, over it (on a Wine
// virtual desktop a top-most window shown before its owner ended up under it), and the
// splash goes on its timer.
TEST(Splash, ComesOverTheFrameAsTheFrameShows) {
  velmora::ui::test::GuiHarness h(true);
  HWND splash = FindWindowW(L"VelmoraSplashClass", nullptr);
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(IsWindowVisible(splash));
  EXPECT_NE(GetWindowLongPtrW(splash, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  bool over = false;
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == splash) {
      over = true;
      break;
    }
    if (w == h.frame().hwnd()) break;
  }
  EXPECT_TRUE(over) << "the splash is above the frame";
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(splash); }, 10000));
}

// The share of the splash picture that the screen shows where the splash window stands:
// sample points every 5 pixels, the picture's magenta holes left out, compared with the
// screen's own pixels (what a screenshot would hold, whatever window is on top).
double ShareOfPictureOnScreen(HWND splash, HBITMAP picture) {
  RECT at{};
  if (!GetWindowRect(splash, &at)) return 0;
  const SIZE size = velmora::winfw::BitmapSize(picture);
  if (at.right - at.left != size.cx || at.bottom - at.top != size.cy) return 0;
  velmora::winfw::DibSurface expected(size.cx, size.cy);
  velmora::winfw::DibSurface screen(size.cx, size.cy);
  {
    velmora::winfw::MemoryDc source(nullptr);
    velmora::winfw::SelectObj select(source.get(), picture);
    BitBlt(expected.dc(), 0, 0, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
    velmora::winfw::WindowDc desktop(nullptr);
    BitBlt(screen.dc(), 0, 0, size.cx, size.cy, desktop.get(), at.left, at.top, SRCCOPY);
  }
  GdiFlush();
  int samples = 0, same = 0;
  for (int y = 2; y < size.cy; y += 5) {
    for (int x = 2; x < size.cx; x += 5) {
      const DWORD want = expected.bits()[y * size.cx + x] & 0xFFFFFF;
      if (want == 0xFF00FF) continue;  // a hole: the window is not there
      const DWORD got = screen.bits()[y * size.cx + x] & 0xFFFFFF;
      bool alike = true;
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((want >> shift) & 0xFF);
        const int b = static_cast<int>((got >> shift) & 0xFF);
        if (a - b > 8 || b - a > 8) alike = false;
      }
      ++samples;
      if (alike) ++same;
    }
  }
  return samples == 0 ? 0 : static_cast<double>(same) / samples;
}

// The splash as a user sees it while the program starts: its picture on the screen, over the
// frame that shows under it, from the moment it is first seen for its whole time (two seconds),
// then gone. A screenshot reads what is on the screen, not the windows' order.
TEST(Splash, IsSeenOverTheStartingFrameForItsTime) {
  velmora::winfw::Bitmap picture = velmora::winfw::LoadBitmapResource(IDB_SPLASH);
  ASSERT_TRUE(picture);
  velmora::ui::test::GuiHarness h(true);
  HWND splash = FindWindowW(L"VelmoraSplashClass", nullptr);
  ASSERT_NE(splash, nullptr);
  const ULONGLONG start = GetTickCount64();
  ULONGLONG first_seen = 0, last_seen = 0;
  // A window that comes over the splash for a moment is put under it again within a tenth of
  // a second; covered for half a second is covered.
  ULONGLONG covered_since = 0;
  bool covered_meanwhile = false;
  std::string seen;  // "milliseconds:percent" of each look, for the failure message
  PumpUntil(
      [&] {
        if (!IsWindow(splash)) return true;
        const double share = ShareOfPictureOnScreen(splash, picture.get());
        const ULONGLONG now = GetTickCount64();
        seen +=
            std::to_string(now - start) + ":" + std::to_string(static_cast<int>(share * 100)) + " ";
        if (share >= 0.9) {
          if (first_seen == 0) first_seen = now;
          last_seen = now;
          covered_since = 0;
        } else if (first_seen != 0 && IsWindowVisible(splash) && share < 0.5) {
          if (covered_since == 0) covered_since = now;
          if (now - covered_since >= 500) covered_meanwhile = true;
        }
        return false;
      },
      15000);
  EXPECT_FALSE(IsWindow(splash)) << "the splash goes by itself";
  ASSERT_NE(first_seen, 0u) << "the splash's picture never showed on the screen: " << seen;
  EXPECT_FALSE(covered_meanwhile) << "something covered the splash while it showed: " << seen;
  EXPECT_GE(last_seen - first_seen, 1500u) << "the splash is seen for its two seconds: " << seen;
}

// Wine draws each window of a virtual desktop ("explorer /desktop=...") as a window of its
// own inside the desktop's, and the order there can differ from the windows' order: the test
// above runs again in a test program started on such a desktop (under Wine only; the program
// started there does not run this one again).
TEST(Splash, IsSeenOnAWineVirtualDesktopToo) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
    GTEST_SKIP() << "a Wine virtual desktop needs Wine";
  }
  if (GetEnvironmentVariableW(L"VELMORA_ON_VIRTUAL_DESKTOP", nullptr, 0) != 0) {
    GTEST_SKIP() << "already on the virtual desktop";
  }
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  velmora::ui::test::TempDir out;
  const std::wstring report = out / L"splash.xml";
  std::wstring command = L"explorer.exe /desktop=velmora_splash,1024x768 \"" + std::wstring(self) +
                         L"\" --gtest_filter=Splash.IsSeenOverTheStartingFrameForItsTime "
                         L"--gtest_output=xml:\"" +
                         report + L"\"";
  SetEnvironmentVariableW(L"VELMORA_ON_VIRTUAL_DESKTOP", L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableW(L"VELMORA_ON_VIRTUAL_DESKTOP", nullptr);
  ASSERT_TRUE(started) << "explorer.exe /desktop could not be started";
  // The desktop goes once the test program on it has ended.
  const bool ended =
      PumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 120000);
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(ended) << "the test on the virtual desktop did not end";
  std::string xml;
  if (HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      file != INVALID_HANDLE_VALUE) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) xml.append(buffer, got);
    CloseHandle(file);
  }
  ASSERT_NE(xml.find("IsSeenOverTheStartingFrameForItsTime"), std::string::npos)
      << "no report from the test on the virtual desktop";
  EXPECT_EQ(xml.find("<failure"), std::string::npos) << xml;
  EXPECT_NE(xml.find("result=\"completed\""), std::string::npos) << xml;
}

// The program's start opens the file dialog at once, and making the dialog runs no messages:
// a splash still waiting for a posted message would come only after the dialog is made, over
// it or under it. When the dialog opens, the splash already shows, painted.
class DialogThatLooksAtTheSplash : public velmora::ui::Dialogs {
 public:
  bool OpenFiles(HWND, std::vector<std::wstring>&) override {
    opened = true;
    HWND splash = FindWindowW(L"VelmoraSplashClass", nullptr);
    splash_shown = splash != nullptr && IsWindowVisible(splash);
    splash_painted = splash_shown && !GetUpdateRect(splash, nullptr, FALSE);
    return false;  // cancelled
  }
  bool opened = false;
  bool splash_shown = false;
  bool splash_painted = false;
};

TEST(Splash, ShowsBeforeTheStartOpensTheFileDialog) {
  velmora::ui::test::TempDir temp;
  velmora::SetWorkingFolderOverride(temp / L"ClcTemp");
  DialogThatLooksAtTheSplash dialogs;
  velmora::ui::Dialogs* previous = velmora::ui::SetDialogs(&dialogs);
  {
    velmora::ui::CVelmoraApp app;
    ASSERT_TRUE(app.InitInstance({}, SW_SHOWNORMAL));
    EXPECT_TRUE(dialogs.opened) << "the start opens the file dialog";
    EXPECT_TRUE(dialogs.splash_shown) << "the splash shows before the dialog is made";
    EXPECT_TRUE(dialogs.splash_painted) << "and it is painted";
    HWND splash = FindWindowW(L"VelmoraSplashClass", nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(splash); }, 10000));
    DestroyWindow(app.frame()->hwnd());
  }
  // The frame's end asked the loop to end; a test has no loop to end.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
  }
  velmora::ui::SetDialogs(previous);
  velmora::SetWorkingFolderOverride(L"");
}

TEST(Splash, WithoutAPictureStartUpGoesOn) {
  CSplashWindow splash;
  ASSERT_TRUE(splash.CreateSplash(nullptr, L"", 100, 15));
  HWND window = splash.hwnd();
  EXPECT_FALSE(splash.LoadSplashPicture(static_cast<HBITMAP>(nullptr)));
  splash.ShowSplash();  // nothing to show: the splash goes, nothing fails
  EXPECT_FALSE(IsWindow(window));
}

// A parent that paints itself one colour, and a transparent label on it.
class Backdrop : public velmora::winfw::Window {
 protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ERASEBKGND) {
      RECT all;
      GetClientRect(hwnd(), &all);
      velmora::winfw::Brush green(CreateSolidBrush(RGB(0, 160, 0)));
      FillRect(reinterpret_cast<HDC>(wparam), &all, green.get());
      return 1;
    }
    return Default(message, wparam, lparam);
  }
};

TEST(TransparentStatic, ANewTextIsDrawnOverThePartentsBackgroundNotOverTheOldText) {
  velmora::winfw::WindowClassArgs cls;
  cls.name = L"VelmoraTestBackdrop";
  ASSERT_TRUE(velmora::winfw::RegisterWindowClass(cls));
  Backdrop parent;
  velmora::winfw::WindowArgs args;
  args.class_name = L"VelmoraTestBackdrop";
  args.style = WS_POPUP | WS_VISIBLE;
  args.x = 50;
  args.y = 50;
  args.width = 200;
  args.height = 60;
  ASSERT_TRUE(parent.Create(args));
  HWND label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTER, 10, 10, 180,
                               40, parent.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  CTarvikTransparentStatic text;
  ASSERT_TRUE(text.Attach(label));
  velmora::winfw::Font big(
      CreateFontW(36, 0, 0, 0, FW_BLACK, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial"));
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(big.get()), TRUE);
  UpdateWindow(parent.hwnd());

  // Every pixel of the label is the parent's green, or the black text.
  auto count_black = [&] {
    velmora::winfw::WindowDc dc(label);
    int black = 0, other = 0;
    for (int y = 0; y < 40; y += 2) {
      for (int x = 0; x < 180; x += 2) {
        const COLORREF c = GetPixel(dc.get(), x, y);
        if (c == RGB(0, 0, 0))
          ++black;
        else if (c != RGB(0, 160, 0) && c != CLR_INVALID)
          ++other;
      }
    }
    return std::make_pair(black, other);
  };
  SetWindowTextW(label, L"WWWWWWW");
  const auto wide = count_black();
  SetWindowTextW(label, L"i");
  const auto narrow = count_black();
  EXPECT_GT(wide.first, 0);
  EXPECT_GT(narrow.first, 0);
  EXPECT_LT(narrow.first * 4, wide.first);  // the wide text's pixels are gone
  text.Detach();
}

}  // namespace
