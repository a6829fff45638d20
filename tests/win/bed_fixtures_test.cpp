// The test bed's fixtures that act on the whole desktop: display_mode changes
// the display mode (in the display bed, tools/wine-bed), and every top-level
// window then hears of it; press_keys presses a combination that another
// program holds as a hot key. The resident tests rely on both.
#include <optional>

#include "e2e_harness.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/user32_bindings.hpp"

namespace startlets::e2e {
namespace {

// A window fixture with one visible and one hidden window; the handles of
// both, as its record writes them.
class FixtureWindows {
 public:
  FixtureWindows(const Scratch& dir, const std::string& name, const std::string& arguments)
      : record_(dir / (name + ".txt")) {
    process_ = startProgram(windowFixtureExe(),
                            "--record \"" + record_ + "\" --visible 1 --invisible 1 " + arguments,
                            dir.path(), environmentBlock({}));
    EXPECT_TRUE(waitForLine(record_, "ready")) << readWhole(record_);
  }
  ~FixtureWindows() { TerminateProcess(process_.get(), 0); }
  const std::string& record() const { return record_; }
  std::string shown() const { return handleTitled(record_, "fixture 1"); }
  std::string hidden() const { return handleTitled(record_, "fixture 2"); }

 private:
  std::string record_;
  OwnedHandle process_;
};

// The primary monitor's size as the program's desktop seam reads it.
std::string primaryThroughTheSeam() {
  auto bound = win32::bindWindowFunctions("user32.dll");
  if (!bound) return bound.error().message;
  win32::Win32Desktop desktop(bound.value());
  const auto monitors = desktop.monitors();
  if (!monitors) return monitors.error().message;
  for (const MonitorInfo& monitor : monitors.value()) {
    if (monitor.primary) {
      return std::to_string(monitor.area.Right - monitor.area.Left) + "x" +
             std::to_string(monitor.area.Bottom - monitor.area.Top);
    }
  }
  return "no primary monitor";
}

TEST(DisplayBed, AModeChangeReachesEveryTopLevelWindowAndTheMonitorList) {
  if (!displayModeOffered("1024x768")) {
    if (inDisplayBed()) FAIL() << "the display bed offers no mode 1024x768";
    GTEST_SKIP() << "this bed cannot change its display mode (tools/wine-bed start display)";
  }
  Scratch dir;
  const FixtureWindows fixture(dir, "display", "");
  DisplayModeChange change;
  ASSERT_NE(change.normal(), "1024x768");
  // There and back: the hidden window hears of both changes as well.
  for (const std::string& size : {std::string("1024x768"), change.normal()}) {
    const Output changed = change.to(size);
    ASSERT_EQ(changed.status, 0) << size << ": " << changed.out << changed.err;
    EXPECT_EQ(changed.outLines(), (std::vector<std::string>{"Changed the display mode to " + size,
                                                            "The primary monitor is now " + size}));
    const std::string heard =
        size.substr(0, size.find('x')) + ' ' + size.substr(size.find('x') + 1);
    for (const std::string& window : {fixture.shown(), fixture.hidden()}) {
      EXPECT_TRUE(waitForLine(fixture.record(), "displaychange " + window + ' ' + heard))
          << size << readWhole(fixture.record());
    }
    EXPECT_EQ(primaryThroughTheSeam(), size);
  }
}

TEST(DisplayBed, AModeTheDisplayLacksIsRefusedAndNothingChanges) {
  DisplayModeChange change;
  const Output refused = change.to("640x480");
  EXPECT_EQ(refused.status, 3) << refused.out;
  // DISP_CHANGE_BADMODE
  EXPECT_EQ(refused.outLines(),
            std::vector<std::string>{"ChangeDisplaySettingsExW to 640x480 failed: -2"});
  EXPECT_EQ(primaryMonitorSize(), change.normal());
}

TEST(KeyFixtures, APressedHotKeyReachesTheWindowThatRegisteredItAndNoOther) {
  Scratch dir;
  const FixtureWindows holder(dir, "holder", "--hot-key ctrl+alt+l");
  ASSERT_TRUE(waitForLine(holder.record(), "hotkey " + holder.shown() + " registered"))
      << readWhole(holder.record());
  // The combination is taken: a second program is refused it.
  const FixtureWindows second(dir, "second", "--hot-key Ctrl+Alt+L");
  EXPECT_TRUE(waitForLine(second.record(), "hotkey " + second.shown() + " refused "))
      << readWhole(second.record());

  const std::string pressed = "hotkey-pressed " + holder.shown();
  const struct {
    std::string keys;
    int presses;  // hot key messages the holder has had by then
  } presses[] = {{"Ctrl+Alt+K", 0}, {"Alt+L", 0}, {"Ctrl+Alt+L", 1}, {"CTRL+ALT+L", 2}};
  for (const auto& press : presses) {
    const Output sent = runAndCollect(pressKeysExe(), press.keys, dir.path(), {}, {});
    ASSERT_EQ(sent.status, 0) << press.keys << sent.out << sent.err;
    EXPECT_EQ(sent.outLines(), std::vector<std::string>{"Pressed and released " + press.keys});
    // The hot key message is queued before press_keys ends, so the holder
    // handles it before the ping that follows.
    ASSERT_TRUE(pingAndWait(holder.record(), holder.shown())) << press.keys;
    EXPECT_EQ(recordCount(holder.record(), pressed), press.presses)
        << press.keys << readWhole(holder.record());
  }
  EXPECT_EQ(recordCount(second.record(), "hotkey-pressed " + second.shown()), 0);
}

}  // namespace
}  // namespace startlets::e2e
