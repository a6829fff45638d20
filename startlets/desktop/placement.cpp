#include "startlets/desktop/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "startlets/text/format.hpp"
#include "startlets/text/int_parse.hpp"

namespace startlets {
namespace {

constexpr const char* kPositionNames[4] = {"left", "top", "width", "height"};

// How often and how long each step of a placement looks whether the window
// got there: a window whose owner handles its messages gets there within a
// few looks; one that never does costs a second per step.
constexpr std::int64_t kSettlePollMs = 25;
constexpr std::int64_t kSettleMs = 1000;
// How long after it was seen in place a window is looked at once more
// before it counts as placed: a state lost after a move shows only then.
constexpr std::int64_t kStayMs = 100;
// The pause before the second try, for the window's owner to finish what
// the first one started.
constexpr std::int64_t kRetryPauseMs = 250;

bool sameRect(const Rect& a, const Rect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

std::int32_t clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t widthOf(const Rect& r) { return std::int64_t{r.Right} - r.Left; }
std::int64_t heightOf(const Rect& r) { return std::int64_t{r.Bottom} - r.Top; }

// A percentage: one or more digits, optionally a point and more digits.
std::optional<double> parsePercentage(std::string_view digits) {
  const std::size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  auto allDigits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction))) {
    return std::nullopt;
  }
  double value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  double scale = 0.1;
  for (char c : fraction) {
    value += (c - '0') * scale;
    scale /= 10;
  }
  return value;
}

Result<PositionValue> parsePositionValue(const std::string& text, int index) {
  const std::string name = kPositionNames[index];
  const bool size = index >= 2;
  PositionValue value;
  if (!text.empty() && text.back() == '%') {
    const auto percentage = parsePercentage(std::string_view(text).substr(0, text.size() - 1));
    if (!percentage) {
      return Error{concat("position: the ", name, " '", text,
                          "' is neither pixels (\"120\") nor a percentage (\"50%\")")};
    }
    if (*percentage > 100) {
      return Error{concat("position: the ", name, " '", text, "' is more than 100%")};
    }
    value.percent = true;
    value.percentage = *percentage;
    if (size && value.percentage <= 0) {
      return Error{concat("position: the ", name, " '", text, "' must be more than 0")};
    }
    return value;
  }
  const ParsedInt64 parsed = parseDecimalInt64(text, IntegerSigns::kPlusOrMinus);
  if (parsed.status == ParsedInt64::Status::kInvalidSyntax) {
    return Error{concat("position: the ", name, " '", text,
                        "' is neither pixels (\"120\") nor a percentage (\"50%\")")};
  }
  if (parsed.status == ParsedInt64::Status::kOutOfRange ||
      parsed.value < std::numeric_limits<std::int32_t>::min() ||
      parsed.value > std::numeric_limits<std::int32_t>::max()) {
    return Error{
        concat("position: the ", name, " '", text, "' is outside the screen's 32-bit coordinates")};
  }
  if (size && parsed.value <= 0) {
    return Error{concat("position: the ", name, " '", text, "' must be more than 0")};
  }
  value.pixels = parsed.value;
  return value;
}

std::int64_t resolve(const PositionValue& value, std::int64_t extent) {
  if (!value.percent) return value.pixels;
  return std::llround(value.percentage * static_cast<double>(extent) / 100.0);
}

// Squared distance from a rectangle's centre to a monitor's rectangle.
std::int64_t distanceSquared(const Rect& monitor, const Rect& rect) {
  const std::int64_t x = (std::int64_t{rect.Left} + rect.Right) / 2;
  const std::int64_t y = (std::int64_t{rect.Top} + rect.Bottom) / 2;
  const std::int64_t dx = x < monitor.Left    ? monitor.Left - x
                          : x > monitor.Right ? x - monitor.Right
                                              : 0;
  const std::int64_t dy = y < monitor.Top      ? monitor.Top - y
                          : y > monitor.Bottom ? y - monitor.Bottom
                                               : 0;
  return dx * dx + dy * dy;
}

std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t w =
      std::int64_t{std::min(a.Right, b.Right)} - std::int64_t{std::max(a.Left, b.Left)};
  const std::int64_t h =
      std::int64_t{std::min(a.Bottom, b.Bottom)} - std::int64_t{std::max(a.Top, b.Top)};
  return w > 0 && h > 0 ? w * h : 0;
}

// Widths of the borders between the outer rectangle and the visible frame.
struct Borders {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

Rect shrink(const Rect& r, const Borders& b) {
  return Rect{r.Left + b.left, r.Top + b.top, r.Right - b.right, r.Bottom - b.bottom};
}
Rect grow(const Rect& r, const Borders& b) {
  return Rect{clamp32(std::int64_t{r.Left} - b.left), clamp32(std::int64_t{r.Top} - b.top),
              clamp32(std::int64_t{r.Right} + b.right), clamp32(std::int64_t{r.Bottom} + b.bottom)};
}

// The invisible borders of a window in the normal state: where the window
// manager tells the visible frame and it lies inside the outer rectangle.
// A minimised or maximised window's frame says nothing about the borders
// of its normal state: no correction then.
Borders invisibleBorders(Desktop& desktop, WindowHandle window, WindowShow show) {
  if (show != WindowShow::normal) return {};
  const auto frame = desktop.visibleFrame(window);
  if (!frame) return {};
  const Result<Rect> read = desktop.windowRect(window);
  if (!read) return {};
  const Rect& outer = read.value();
  const Borders borders{frame->Left - outer.Left, frame->Top - outer.Top,
                        outer.Right - frame->Right, outer.Bottom - frame->Bottom};
  if (borders.left < 0 || borders.top < 0 || borders.right < 0 || borders.bottom < 0) return {};
  return borders;
}

// Looks whether `reached` holds, at once and then every kSettlePollMs for up
// to kSettleMs; whether it did.
template <class Check>
bool settle(Desktop& desktop, Check reached) {
  for (std::int64_t waited = 0;; waited += kSettlePollMs) {
    if (reached()) return true;
    if (waited >= kSettleMs) return false;
    desktop.sleepMilliseconds(kSettlePollMs);
  }
}

// Where a window is to go, in the terms that the checks need.
struct Goal {
  PlacementTarget target;
  Rect outer;     // the normal outer rectangle: the frame with the borders around it
  Rect workArea;  // of the monitor asked for: a window maximised there covers it
};

bool covers(const Rect& outer, const Rect& area) {
  return outer.Left <= area.Left && outer.Top <= area.Top && outer.Right >= area.Right &&
         outer.Bottom >= area.Bottom;
}

// The window's state; nullopt when it cannot be read (the window has gone).
std::optional<WindowShow> stateOf(Desktop& desktop, WindowHandle window) {
  const auto placement = desktop.windowPlacement(window);
  if (!placement) return std::nullopt;
  return placement.value().show;
}

// Whether the window is in the normal state at the frame asked.
bool atFrame(Desktop& desktop, WindowHandle window, const Goal& goal) {
  return stateOf(desktop, window) == WindowShow::normal &&
         sameRect(currentFrame(desktop, window), goal.target.frame);
}

// Whether the window is in the state asked: maximised, it must cover the
// work area of the monitor asked for (the system maximises a window on the
// monitor that holds most of it).
bool inState(Desktop& desktop, WindowHandle window, const Goal& goal) {
  if (stateOf(desktop, window) != goal.target.show) return false;
  if (goal.target.show != WindowShow::maximized) return true;
  const Result<Rect> outer = desktop.windowRect(window);
  return outer && covers(outer.value(), goal.workArea);
}

// Whether the window is where and as asked. A normal window shows its
// frame; for a maximised or minimised one `normalPlaced` says whether its
// normal rectangle is the one asked, nullopt: as the system reports it,
// which is true where the placement call works (Wine reports another
// program's current rectangle instead).
bool inPlace(Desktop& desktop, WindowHandle window, const Goal& goal,
             std::optional<bool> normalPlaced) {
  if (!inState(desktop, window, goal)) return false;
  if (goal.target.show == WindowShow::normal) return atFrame(desktop, window, goal);
  if (normalPlaced) return *normalPlaced;
  const auto placement = desktop.windowPlacement(window);
  return placement && sameRect(placement.value().normal, goal.outer);
}

// Whether the window is still in place a moment later.
template <class Check>
bool stays(Desktop& desktop, Check inPlaceNow) {
  desktop.sleepMilliseconds(kStayMs);
  return inPlaceNow();
}

int showCommandFor(WindowShow show) {
  switch (show) {
    case WindowShow::maximized:
      return kShowMaximized;
    case WindowShow::minimized:
      return kShowMinNoActive;
    case WindowShow::normal:
      break;
  }
  return kShowRestore;
}

// A step of the placement that the system refused: what was being done
// ("moving it") and the system's message.
struct StepFailure {
  std::string step;
  std::string message;
};

// The placement in steps, each waited for, with calls that do not wait for
// the window's owner: back to the normal state (a maximised or minimised
// window keeps its state through a move), the move, then the state (a state
// asked for while a move is still under way can be lost). Returns whether
// the normal frame is the one asked.
Result<bool, StepFailure> placeInSteps(Desktop& desktop, WindowHandle window, const Goal& goal) {
  const auto was = desktop.windowPlacement(window);
  if (!was) return StepFailure{"reading its placement", was.error().message};
  bool normalPlaced = sameRect(was.value().normal, goal.outer);
  if (!normalPlaced) {
    if (was.value().show != WindowShow::normal) {
      if (Status shown = desktop.showWindow(window, kShowRestore); !shown) {
        return StepFailure{"restoring it", shown.error().message};
      }
      settle(desktop, [&] { return stateOf(desktop, window) == WindowShow::normal; });
    }
    if (Status moved = desktop.moveWindow(window, goal.outer); !moved) {
      return StepFailure{"moving it", moved.error().message};
    }
    normalPlaced = settle(desktop, [&] { return atFrame(desktop, window, goal); });
  }
  if (!inState(desktop, window, goal)) {
    if (Status shown = desktop.showWindow(window, showCommandFor(goal.target.show)); !shown) {
      return StepFailure{"setting its state", shown.error().message};
    }
    settle(desktop, [&] { return inState(desktop, window, goal); });
  }
  return normalPlaced;
}

// Where the window is now, for a window that is not where it was asked to
// be: a minimised window by the frame it comes back to.
WindowSpot spotOf(Desktop& desktop, WindowHandle window) {
  const auto placement = desktop.windowPlacement(window);
  if (placement && placement.value().show == WindowShow::minimized) {
    return WindowSpot{placement.value().normal, WindowShow::minimized};
  }
  return WindowSpot{currentFrame(desktop, window),
                    placement ? placement.value().show : WindowShow::normal};
}

// A call failed: the window has gone, or the message says what failed.
PlacementFailure failure(Desktop& desktop, WindowHandle window, std::string message) {
  if (desktop.windowProcessId(window) == 0) {
    return PlacementFailure{PlacementFailure::Kind::gone, ""};
  }
  return PlacementFailure{PlacementFailure::Kind::failed, std::move(message)};
}

}  // namespace

Result<PlacementRequest> placementRequestOf(const Entry& entry) {
  PlacementRequest request;
  if (entry.Monitor < 0) {
    return Error{concat("monitor: ", entry.Monitor,
                        " is negative (1 is the primary monitor, 0 the monitor the window is on)")};
  }
  request.monitor = entry.Monitor;
  if (entry.Position) {
    const std::vector<std::string>& values = *entry.Position;
    if (values.size() != 4) {
      return Error{
          concat("position: needs 4 values (left, top, width, height), got ", values.size())};
    }
    std::array<PositionValue, 4> position;
    for (int i = 0; i < 4; ++i) {
      auto value = parsePositionValue(values[static_cast<std::size_t>(i)], i);
      if (!value) return value.error();
      position[static_cast<std::size_t>(i)] = value.value();
    }
    // The right and bottom edges in pixels must be screen coordinates too.
    for (const std::size_t start : {std::size_t{0}, std::size_t{1}}) {
      const PositionValue& corner = position[start];
      const PositionValue& size = position[start + 2];
      if (!corner.percent && !size.percent &&
          corner.pixels + size.pixels > std::numeric_limits<std::int32_t>::max()) {
        return Error{concat("position: the ", kPositionNames[start], " '", values[start],
                            "' plus the ", kPositionNames[start + 2], " '", values[start + 2],
                            "' is outside the screen's 32-bit coordinates")};
      }
    }
    request.position = position;
  }
  if (entry.WindowState.empty()) return request;
  // The names are those windowStateName gives.
  for (const WindowStateChoice state :
       {WindowStateChoice::normal, WindowStateChoice::maximized, WindowStateChoice::minimized}) {
    if (windowStateName(state) == entry.WindowState) {
      request.state = state;
      return request;
    }
  }
  return Error{concat("windowstate: '", entry.WindowState,
                      R"(' is not "normal", "maximized" or "minimized")")};
}

std::string_view windowStateName(WindowStateChoice state) {
  switch (state) {
    case WindowStateChoice::normal:
      return "normal";
    case WindowStateChoice::maximized:
      return "maximized";
    case WindowStateChoice::minimized:
      return "minimized";
    case WindowStateChoice::leave:
      break;
  }
  return "";
}

std::string_view windowShowName(WindowShow show) {
  switch (show) {
    case WindowShow::maximized:
      return "maximized";
    case WindowShow::minimized:
      return "minimized";
    case WindowShow::normal:
      break;
  }
  return "normal";
}

std::vector<MonitorInfo> numberedMonitors(std::vector<MonitorInfo> monitors) {
  std::stable_sort(monitors.begin(), monitors.end(),
                   [](const MonitorInfo& a, const MonitorInfo& b) {
                     if (a.primary != b.primary) return a.primary;
                     if (a.area.Left != b.area.Left) return a.area.Left < b.area.Left;
                     return a.area.Top < b.area.Top;
                   });
  return monitors;
}

int monitorNumberOf(const std::vector<MonitorInfo>& numbered, const Rect& rect) {
  int best = 0;
  std::int64_t bestOverlap = 0;
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    const std::int64_t shared = overlap(numbered[i].area, rect);
    if (shared > bestOverlap) {
      bestOverlap = shared;
      best = static_cast<int>(i) + 1;
    }
  }
  if (best != 0 || numbered.empty()) return best;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    const std::int64_t distance = distanceSquared(numbered[i].area, rect);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i) + 1;
    }
  }
  return best;
}

Rect rectFromPosition(const std::array<PositionValue, 4>& position, const Rect& workArea) {
  const std::int64_t left = workArea.Left + resolve(position[0], widthOf(workArea));
  const std::int64_t top = workArea.Top + resolve(position[1], heightOf(workArea));
  const std::int64_t width = resolve(position[2], widthOf(workArea));
  const std::int64_t height = resolve(position[3], heightOf(workArea));
  return Rect{clamp32(left), clamp32(top), clamp32(left + width), clamp32(top + height)};
}

PlacementTarget planPlacement(const PlacementRequest& request,
                              const std::vector<MonitorInfo>& monitors, const Rect& normalFrame,
                              int currentMonitor, WindowShow show) {
  PlacementTarget target;
  const int count = static_cast<int>(monitors.size());
  const int current = currentMonitor >= 1 && currentMonitor <= count ? currentMonitor : 1;
  if (request.monitor == 0) {
    target.monitorNumber = current;
  } else if (request.monitor > count) {
    target.monitorMissing = true;
    target.monitorNumber = 1;  // the primary monitor comes first
  } else {
    target.monitorNumber = static_cast<int>(request.monitor);
  }
  const Rect& work = monitors[static_cast<std::size_t>(target.monitorNumber - 1)].workArea;
  if (request.position) {
    target.frame = rectFromPosition(*request.position, work);
  } else if (target.monitorNumber != current) {
    const Rect& from = monitors[static_cast<std::size_t>(current - 1)].workArea;
    const std::int64_t width = std::min(widthOf(normalFrame), widthOf(work));
    const std::int64_t height = std::min(heightOf(normalFrame), heightOf(work));
    const std::int64_t left = std::clamp<std::int64_t>(
        work.Left + (std::int64_t{normalFrame.Left} - from.Left), work.Left, work.Right - width);
    const std::int64_t top = std::clamp<std::int64_t>(
        work.Top + (std::int64_t{normalFrame.Top} - from.Top), work.Top, work.Bottom - height);
    target.frame = Rect{clamp32(left), clamp32(top), clamp32(left + width), clamp32(top + height)};
  } else {
    target.frame = normalFrame;
  }
  switch (request.state) {
    case WindowStateChoice::leave:
      target.show = show;
      break;
    case WindowStateChoice::normal:
      target.show = WindowShow::normal;
      break;
    case WindowStateChoice::maximized:
      target.show = WindowShow::maximized;
      break;
    case WindowStateChoice::minimized:
      target.show = WindowShow::minimized;
      break;
  }
  return target;
}

Rect currentFrame(Desktop& desktop, WindowHandle window) {
  if (const std::optional<Rect> frame = desktop.visibleFrame(window)) return *frame;
  const Result<Rect> outer = desktop.windowRect(window);
  return outer ? outer.value() : Rect{};
}

Result<PlacementDone, PlacementFailure> placeWindowOnDesktop(Desktop& desktop, WindowHandle window,
                                                             const PlacementRequest& request) {
  if (desktop.windowProcessId(window) == 0)
    return PlacementFailure{PlacementFailure::Kind::gone, ""};
  if (!desktop.isWindowResponding(window, kPlacementAnswerMs)) {
    return PlacementFailure{PlacementFailure::Kind::notResponding, ""};
  }
  const auto listed = desktop.monitors();
  if (!listed) {
    return PlacementFailure{PlacementFailure::Kind::failed,
                            concat("reading the monitors failed (", listed.error().message, ")")};
  }
  const std::vector<MonitorInfo> monitors = numberedMonitors(listed.value());
  if (monitors.empty()) return PlacementFailure{PlacementFailure::Kind::noMonitors, ""};

  const auto read = desktop.windowPlacement(window);
  if (!read) {
    return failure(desktop, window,
                   concat("reading its placement failed (", read.error().message, ")"));
  }
  const WindowPlacement& was = read.value();
  const Borders borders = invisibleBorders(desktop, window, was.show);
  // A maximised window is on the monitor it covers; its normal rectangle
  // may lie on another.
  Rect whereNow = was.normal;
  if (was.show == WindowShow::maximized) {
    if (const Result<Rect> outer = desktop.windowRect(window)) whereNow = outer.value();
  }
  Goal goal;
  goal.target = planPlacement(request, monitors, shrink(was.normal, borders),
                              monitorNumberOf(monitors, whereNow), was.show);
  goal.outer = grow(goal.target.frame, borders);
  goal.workArea = monitors[static_cast<std::size_t>(goal.target.monitorNumber - 1)].workArea;
  const bool moves = !sameRect(goal.outer, was.normal);

  int command = kShowNoActivate;
  if (goal.target.show == WindowShow::maximized) command = kShowMaximized;
  if (goal.target.show == WindowShow::minimized) command = kShowMinNoActive;
  if (goal.target.show == WindowShow::normal && was.show != WindowShow::normal) {
    command = kShowNormal;
  }
  Status placed = Ok();
  // A window maximised already stays maximised where it is: it is restored
  // on its new place first and maximised there.
  if (was.show == WindowShow::maximized && goal.target.show == WindowShow::maximized && moves) {
    placed = desktop.setWindowPlacement(window, goal.outer, kShowNormal);
  }
  if (placed) placed = desktop.setWindowPlacement(window, goal.outer, command);

  PlacementDone done;
  done.target = goal.target;
  auto placedBy = [&](std::optional<bool> normalPlaced) {
    return [&desktop, window, &goal, normalPlaced] {
      return inPlace(desktop, window, goal, normalPlaced);
    };
  };
  auto inSteps = [&]() -> Result<bool, PlacementFailure> {
    const auto steps = placeInSteps(desktop, window, goal);
    if (steps) return stays(desktop, placedBy(steps.value()));
    const StepFailure& step = steps.error();
    return failure(desktop, window,
                   done.refusal ? concat("the placement call failed (", *done.refusal,
                                         ") and so did ", step.step, " (", step.message, ")")
                                : concat(step.step, " failed (", step.message, ")"));
  };
  bool there = false;
  if (placed) {
    there = settle(desktop, placedBy(std::nullopt)) && stays(desktop, placedBy(std::nullopt));
  } else {
    done.refusal = placed.error().message;
    const auto first = inSteps();
    if (!first) return first.error();
    there = first.value();
  }
  if (!there) {
    // The second try, in steps after a pause.
    done.retried = true;
    desktop.sleepMilliseconds(kRetryPauseMs);
    const auto second = inSteps();
    if (!second) return second.error();
    there = second.value();
  }
  if (!there) {
    if (desktop.windowProcessId(window) == 0) {
      return PlacementFailure{PlacementFailure::Kind::gone, ""};
    }
    done.missed = spotOf(desktop, window);
  }
  return done;
}

std::optional<std::string> placementDrift(Desktop& desktop, WindowHandle window,
                                          const Rect& placedFrame, WindowShow placedShow,
                                          bool checkState) {
  const auto read = desktop.windowPlacement(window);
  if (!read) return std::nullopt;
  const WindowPlacement& now = read.value();
  if (checkState && now.show != placedShow) {
    return concat("is ", windowShowName(now.show), " instead of ", windowShowName(placedShow));
  }
  if (now.show == WindowShow::normal && placedShow == WindowShow::normal) {
    const Rect frame = currentFrame(desktop, window);
    if (!sameRect(frame, placedFrame)) {
      return concat("moved away from its place (now at ",
                    rectFieldsText(frame.Left, frame.Top, frame.Right, frame.Bottom), ")");
    }
  }
  return std::nullopt;
}

}  // namespace startlets
