// The notification-area icon for real, under Wine's shell: the icon is
// added, changed and removed, its menu lists the five commands and sends the
// chosen one to its window, and a notice shows the system's balloon. The
// icon belongs to a hidden window of the test's own, whose messages a thread
// of its own handles (the menu's modal loop then blocks that thread only).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "e2e_harness.hpp"
#include "startlets/win32/notice_win32.hpp"
#include "startlets/win32/notification_area_win32.hpp"
#include "startlets/win32/resident_win32.hpp"
// The notification icon's declarations need <windows.h> first.
#include <shellapi.h>

namespace startlets::e2e {
namespace {

using win32::menuCommandId;
using win32::Win32NotificationArea;

constexpr UINT kCallback = WM_APP + 7;

// Whether the shell knows an icon of `window`: a change to it succeeds only
// while it is there.
bool iconExists(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The visible windows of `className` (top-level), of any process.
std::vector<HWND> visibleWindowsOf(const wchar_t* className) {
  std::vector<HWND> found;
  for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
       w = FindWindowExW(nullptr, w, className, nullptr)) {
    if (IsWindowVisible(w)) found.push_back(w);
  }
  return found;
}

// A hidden window with its icon, on a thread of its own; it records the
// icon's callback events (the event's number) and the commands that reach it.
class IconWindow {
 public:
  IconWindow() {
    thread_ = std::thread([this] { loop(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return window_ != nullptr; });
  }
  ~IconWindow() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  IconWindow(const IconWindow&) = delete;
  IconWindow& operator=(const IconWindow&) = delete;

  HWND window() const { return window_; }
  Win32NotificationArea& area() { return *area_; }
  std::vector<UINT> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<UINT> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<IconWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == kCallback) {
      {
        std::lock_guard lock(self->mutex_);
        self->events_.push_back(LOWORD(lparam));
      }
      self->area_->handleCallback(wparam, lparam);
      return 0;
    }
    if (self && message == WM_COMMAND) {
      std::lock_guard lock(self->mutex_);
      self->commands_.push_back(LOWORD(wparam));
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void loop() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"startlets.test.icon";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"icon test",
                                  WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    area_ = std::make_unique<Win32NotificationArea>(window, kCallback, win32::kMenuCommandFirst);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard lock(mutex_);
      window_ = window;
    }
    ready_.notify_all();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    area_.reset();
  }

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  HWND window_ = nullptr;
  std::unique_ptr<Win32NotificationArea> area_;
  std::vector<UINT> events_;
  std::vector<UINT> commands_;
};

TEST(NotificationArea, IconIsThereFromShowIconUntilRemoved) {
  IconWindow icon;
  EXPECT_FALSE(iconExists(icon.window()));
  const Status shown = icon.area().showIcon("startlets: 2 entries, last run 08:15, 0 errors");
  ASSERT_TRUE(shown.ok()) << shown.error().message;
  EXPECT_TRUE(icon.area().iconShown());
  EXPECT_TRUE(iconExists(icon.window()));
  // A second call changes the tool tip of the same icon; a tool tip longer
  // than the shell's field is cut, not refused.
  const Status changed = icon.area().showIcon(std::string(300, 'x'));
  EXPECT_TRUE(changed.ok()) << changed.error().message;
  EXPECT_TRUE(iconExists(icon.window()));
  icon.area().removeIcon();
  EXPECT_FALSE(icon.area().iconShown());
  EXPECT_FALSE(iconExists(icon.window()));
}

TEST(NotificationArea, AnIconLostWithTheTaskbarIsAddedAgain) {
  IconWindow icon;
  ASSERT_TRUE(icon.area().showIcon("tip").ok());
  // What a new taskbar does: it knows none of the old icons.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = icon.window();
  data.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  icon.area().forgetIcon();
  const Status again = icon.area().showIcon("tip");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_TRUE(iconExists(icon.window()));
}

// What the shell sends when the user right-clicks the icon or presses the
// menu key on it (version 4): the point in wParam, the event in lParam.
void askForMenu(HWND window) {
  PostMessageW(window, kCallback, MAKEWPARAM(40, 40), MAKELPARAM(WM_CONTEXTMENU, 1));
}

// The open menu's window, when one is shown.
HWND openMenu() {
  HWND menu = nullptr;
  waitUntil([&] {
    const auto menus = visibleWindowsOf(L"#32768");
    menu = menus.empty() ? nullptr : menus.front();
    return menu != nullptr;
  });
  return menu;
}

std::vector<std::string> itemsOf(HWND menuWindow) {
  std::vector<std::string> items;
  const auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
    items.push_back((GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR) ? "-" : narrow(text));
  }
  return items;
}

TEST(NotificationArea, TheMenuListsTheFiveCommandsInOrder) {
  IconWindow icon;
  ASSERT_TRUE(icon.area().showIcon("tip").ok());
  askForMenu(icon.window());
  HWND menu = openMenu();
  ASSERT_NE(menu, nullptr) << "no menu was shown";
  EXPECT_EQ(itemsOf(menu),
            (std::vector<std::string>{"&Put windows back now", "Open the &log",
                                      "&Edit the configuration", "&Run the configuration again",
                                      "-", "E&xit"}));
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(waitUntil([] { return visibleWindowsOf(L"#32768").empty(); }));
  EXPECT_TRUE(icon.commands().empty());
}

// Each item, chosen from the keyboard, sends its own command id to the
// icon's window.
TEST(NotificationArea, EachChosenItemSendsItsCommandToTheWindow) {
  const struct {
    TrayCommand command;
    int downs;  // presses of the down key that reach it (the separator is skipped)
  } cases[] = {
      {TrayCommand::putBack, 1}, {TrayCommand::openLog, 2},   {TrayCommand::editConfiguration, 3},
      {TrayCommand::runAgain, 4}, {TrayCommand::exit, 5},
  };
  IconWindow icon;
  ASSERT_TRUE(icon.area().showIcon("tip").ok());
  std::vector<UINT> expected;
  for (const auto& c : cases) {
    askForMenu(icon.window());
    HWND menu = openMenu();
    ASSERT_NE(menu, nullptr) << "no menu for command " << static_cast<int>(c.command);
    for (int i = 0; i < c.downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    expected.push_back(menuCommandId(c.command));
    ASSERT_TRUE(waitUntil([&] { return icon.commands().size() == expected.size(); }))
        << "no command for " << static_cast<int>(c.command);
    ASSERT_TRUE(waitUntil([] { return visibleWindowsOf(L"#32768").empty(); }));
  }
  EXPECT_EQ(icon.commands(), expected);
}

TEST(NotificationArea, ANoticeNeedsTheIcon) {
  IconWindow icon;
  const Status refused = icon.area().showNotice("title", "text");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "the icon is not shown");
}

TEST(NotificationArea, ANoticeShowsTheSystemsBalloon) {
  IconWindow icon;
  ASSERT_TRUE(icon.area().showIcon("tip").ok());
  ASSERT_TRUE(visibleWindowsOf(L"tooltips_class32").empty());
  const Status shown =
      icon.area().showNotice("startlets: 2 of 7 entries had errors", std::string(400, 'e'));
  ASSERT_TRUE(shown.ok()) << shown.error().message;
  EXPECT_TRUE(waitUntil([] { return !visibleWindowsOf(L"tooltips_class32").empty(); }));
}

// The notice of a program that does not stay: its own window and icon, and
// a wait that ends with what the shell reports (posted here as the shell
// would: Wine's shell reports neither a click on its balloon nor its end).
TEST(Notice, EndsWhenClickedOrGoneAndRemovesItsIcon) {
  const struct {
    UINT event;
    bool clicked;
  } cases[] = {
      {NIN_BALLOONUSERCLICK, true},
      {NIN_BALLOONTIMEOUT, false},
      {NIN_BALLOONHIDE, false},
  };
  for (const auto& c : cases) {
    std::atomic<bool> clicked = false, returned = false;
    Status result = Ok();
    std::thread waiting([&] {
      result = win32::showNoticeAndWait("startlets: 2 of 7 entries had errors", "Error x", 60000,
                                        [&] { clicked = true; });
      returned = true;
    });
    HWND window = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      window = FindWindowW(win32::kNoticeWindowClass, nullptr);
      return window != nullptr && iconExists(window);
    }));
    EXPECT_TRUE(waitUntil([] { return !visibleWindowsOf(L"tooltips_class32").empty(); }));
    PostMessageW(window, win32::kNoticeCallbackMessage, 0, MAKELPARAM(c.event, 1));
    EXPECT_TRUE(waitUntil([&] { return returned.load(); }, 30000)) << std::hex << c.event;
    waiting.join();
    EXPECT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(clicked.load(), c.clicked) << std::hex << c.event;
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(FindWindowW(win32::kNoticeWindowClass, nullptr), nullptr);
  }
}

TEST(Notice, EndsAfterTheLongestWaitWithoutAClick) {
  bool clicked = false;
  const Status result =
      win32::showNoticeAndWait("title", "text", 500, [&] { clicked = true; });
  EXPECT_TRUE(result.ok()) << result.error().message;
  EXPECT_FALSE(clicked);
  EXPECT_EQ(FindWindowW(win32::kNoticeWindowClass, nullptr), nullptr);
}

}  // namespace
}  // namespace startlets::e2e
