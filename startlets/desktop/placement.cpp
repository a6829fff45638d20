#include "startlets/desktop/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "startlets/text/format.hpp"
#include "startlets/text/int_parse.hpp"

namespace startlets {
namespace {

constexpr const char* kPositionNames[4] = {"left", "top", "width", "height"};

// How often and how long a placement looks whether the window got there.
constexpr std::int64_t kSettlePollMs = 50;
constexpr std::int64_t kSettleMs = 1000;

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

bool inPlace(Desktop& desktop, WindowHandle window, const PlacementTarget& target) {
  const WindowPlacement now = desktop.windowPlacement(window);
  if (now.show != target.show) return false;
  return target.show != WindowShow::normal || sameRect(currentFrame(desktop, window), target.frame);
}

// Moves the window and then sets its state, with calls that do not wait for
// the window's owner; for where the placement call is refused.
void moveThenShow(Desktop& desktop, WindowHandle window, WindowShow was, bool moves,
                  const Rect& outer, WindowShow show, Status& moved) {
  bool restored = false;
  if (moves) {
    // A minimised or maximised window is moved in its normal state.
    if (was != WindowShow::normal) {
      desktop.showWindow(window, kShowRestore);
      restored = true;
    }
    moved = desktop.moveWindow(window, outer);
  }
  switch (show) {
    case WindowShow::normal:
      if (!restored && was != WindowShow::normal) desktop.showWindow(window, kShowRestore);
      break;
    case WindowShow::maximized:
      if (restored || was != WindowShow::maximized) desktop.showWindow(window, kShowMaximized);
      break;
    case WindowShow::minimized:
      if (restored || was != WindowShow::minimized) desktop.showWindow(window, kShowMinNoActive);
      break;
  }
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
  if (!desktop.isWindowResponding(window, kPlacementAnswerMs)) {
    return PlacementFailure{PlacementFailure::Kind::notResponding, ""};
  }
  const std::vector<MonitorInfo> monitors = numberedMonitors(desktop.monitors());
  if (monitors.empty()) return PlacementFailure{PlacementFailure::Kind::noMonitors, ""};

  const WindowPlacement was = desktop.windowPlacement(window);
  const Borders borders = invisibleBorders(desktop, window, was.show);
  // A maximised window is on the monitor it covers; its normal rectangle
  // may lie on another.
  Rect whereNow = was.normal;
  if (was.show == WindowShow::maximized) {
    if (const Result<Rect> outer = desktop.windowRect(window)) whereNow = outer.value();
  }
  PlacementDone done;
  done.target = planPlacement(request, monitors, shrink(was.normal, borders),
                              monitorNumberOf(monitors, whereNow), was.show);
  const Rect outer = grow(done.target.frame, borders);
  const bool moves = !sameRect(outer, was.normal);

  int command = kShowNoActivate;
  if (done.target.show == WindowShow::maximized) command = kShowMaximized;
  if (done.target.show == WindowShow::minimized) command = kShowMinNoActive;
  if (done.target.show == WindowShow::normal && was.show != WindowShow::normal) {
    command = kShowNormal;
  }
  Status placed = Ok();
  // A window maximised already stays maximised where it is: it is restored
  // on its new place first and maximised there.
  if (was.show == WindowShow::maximized && done.target.show == WindowShow::maximized && moves) {
    placed = desktop.setWindowPlacement(window, outer, kShowNormal);
  }
  if (placed) placed = desktop.setWindowPlacement(window, outer, command);
  if (!placed) {
    done.refusal = placed.error().message;
    Status moved = Ok();
    moveThenShow(desktop, window, was.show, moves, outer, done.target.show, moved);
    if (!moved) {
      return PlacementFailure{PlacementFailure::Kind::refused,
                              concat("the placement call failed (", placed.error().message,
                                     ") and so did moving it (", moved.error().message, ")")};
    }
  }
  for (std::int64_t waited = 0; waited < kSettleMs && !inPlace(desktop, window, done.target);
       waited += kSettlePollMs) {
    desktop.sleepMilliseconds(kSettlePollMs);
  }
  return done;
}

std::optional<std::string> placementDrift(Desktop& desktop, WindowHandle window,
                                          const Rect& placedFrame, WindowShow placedShow,
                                          bool checkState) {
  const WindowPlacement now = desktop.windowPlacement(window);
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
