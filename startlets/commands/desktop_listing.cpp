#include "startlets/commands/desktop_listing.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "startlets/config/config_writer.hpp"
#include "startlets/desktop/monitor_set.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/launch/command_line.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

std::string rectText(const Rect& r) { return rectFieldsText(r.Left, r.Top, r.Right, r.Bottom); }

// What the listings show of one window.
struct WindowFacts {
  WindowHandle handle = 0;
  std::uint32_t pid = 0;
  std::string exe;
  Rect outer;
  WindowShow show = WindowShow::normal;
  Rect normalFrame;  // the visible frame in the normal state
  int monitor = 0;
  std::array<std::int64_t, 4> position{};  // on the monitor's work area
};

WindowFacts factsOf(Desktop& desktop, const ProcessMap& processes,
                    const std::vector<MonitorInfo>& monitors, const TopLevelWindow& window) {
  WindowFacts facts;
  facts.handle = window.handle;
  facts.pid = window.ownerPid;
  const auto node = processes.Map->find(window.ownerPid);
  facts.exe = node == processes.Map->end() ? std::string() : node->second->Name;
  if (const Result<Rect> outer = desktop.windowRect(window.handle)) facts.outer = outer.value();
  // A window closed since the enumeration is listed by its outer rectangle.
  const auto read = desktop.windowPlacement(window.handle);
  const WindowPlacement placement = read ? read.value() : WindowPlacement{{}, facts.outer};
  facts.show = placement.show;
  // The frame correction is known only in the normal state (see placement).
  facts.normalFrame = placement.show == WindowShow::normal ? currentFrame(desktop, window.handle)
                                                           : placement.normal;
  facts.monitor = monitorNumberOf(
      monitors, placement.show == WindowShow::maximized ? facts.outer : facts.normalFrame);
  if (facts.monitor > 0) {
    const Rect& work = monitors[static_cast<std::size_t>(facts.monitor - 1)].workArea;
    facts.position = {std::int64_t{facts.normalFrame.Left} - work.Left,
                      std::int64_t{facts.normalFrame.Top} - work.Top,
                      std::int64_t{facts.normalFrame.Right} - facts.normalFrame.Left,
                      std::int64_t{facts.normalFrame.Bottom} - facts.normalFrame.Top};
  }
  return facts;
}

std::string positionJson(const std::array<std::int64_t, 4>& position) {
  return concat("[\"", position[0], "\", \"", position[1], "\", \"", position[2], "\", \"",
                position[3], "\"]");
}

std::string forwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The file name without its extension: the entry's name.
std::string programName(const std::string& exe) {
  const std::size_t dot = exe.rfind('.');
  return dot == std::string::npos || dot == 0 ? exe : exe.substr(0, dot);
}

// The entry's placement: the monitor, position and state of the window.
void placeLike(Entry& entry, const WindowFacts& facts) {
  entry.Monitor = facts.monitor;
  entry.Position.emplace();
  for (const std::int64_t value : facts.position) entry.Position->push_back(concat(value));
  entry.WindowState = std::string(windowShowName(facts.show));
}

// An entry that opens `folder` in the file manager and places its window:
// named after the folder's last element, and limited to windows of its
// title (the file manager's windows are all one program's), unless the
// title holds a wildcard character that would make it another pattern.
Entry folderEntry(const std::string& folder, const std::string& title, const WindowFacts& facts) {
  Entry entry;
  std::string_view name = folder;
  while (name.size() > 3 && (name.back() == '\\' || name.back() == '/')) name.remove_suffix(1);
  const std::size_t slash = name.find_last_of("\\/");
  entry.Name = std::string(
      slash == std::string_view::npos || slash + 1 == name.size() ? name : name.substr(slash + 1));
  entry.Path = forwardSlashes(folder);
  if (title.find_first_of("*?") == std::string::npos) entry.WindowTitle = title;
  // A folder's name may hold a %: it is no variable of the configuration.
  entry.Expand = !holdsVariableNames(entry);
  placeLike(entry, facts);
  return entry;
}

}  // namespace

Result<std::string> windowsListing(Desktop& desktop, const std::optional<std::string>& pattern) {
  auto processes = BuildProcessMap(desktop);
  if (!processes) return Error{concat("Error building process map: ", processes.error().message)};
  const auto listed = desktop.monitors();
  if (!listed) return Error{concat("Error reading the monitors: ", listed.error().message)};
  const std::vector<MonitorInfo> monitors = numberedMonitors(listed.value());
  TextBuilder out;
  out << "Monitors, numbered as \"monitor\" counts them:\n";
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    out << "  " << i + 1 << ": " << rectText(monitors[i].area) << ", work area "
        << rectText(monitors[i].workArea) << (monitors[i].primary ? ", primary" : "") << ", "
        << monitors[i].dpi << " dpi\n";
  }
  out << "  As the conditions of a layout: " << monitorSetCondition(monitorSetOf(monitors)) << "\n";
  out << "Visible top-level windows";
  if (pattern) out << " of programs named '" << *pattern << "'";
  out << ":\n";
  bool any = false;
  for (const TopLevelWindow& window : desktop.topLevelWindows()) {
    if (!desktop.isWindowVisible(window.handle)) continue;
    const WindowFacts facts = factsOf(desktop, processes.value(), monitors, window);
    if (pattern && !wildcardMatch(*pattern, facts.exe)) continue;
    any = true;
    // Other programs' texts: a line end or an escape sequence in them must
    // neither fake a line of the listing nor reach the terminal.
    out << "  Window " << facts.handle << ": process " << facts.pid << " " << jsonEscaped(facts.exe)
        << ", title '" << jsonEscaped(desktop.windowTitle(window.handle)) << "', class '"
        << jsonEscaped(desktop.windowClass(window.handle)) << "'";
    if (const auto app = desktop.processAppId(facts.pid))
      out << ", app '" << jsonEscaped(*app) << "'";
    out << "\n";
    out << "      " << rectText(facts.outer) << ", monitor " << facts.monitor << ", "
        << windowShowName(facts.show) << ", \"position\": " << positionJson(facts.position) << "\n";
  }
  if (!any) out << "  (none)\n";
  return std::move(out).str();
}

Result<Capture> captureConfiguration(Desktop& desktop) {
  auto processes = BuildProcessMap(desktop);
  if (!processes) return Error{concat("Error building process map: ", processes.error().message)};
  const auto listed = desktop.monitors();
  if (!listed) return Error{concat("Error reading the monitors: ", listed.error().message)};
  const std::vector<MonitorInfo> monitors = numberedMonitors(listed.value());
  const std::vector<WindowHandle> shell = desktop.shellWindows();
  const std::uint32_t self = desktop.currentProcessId();

  // The folder windows of the shell's file manager, where the system tells
  // which folder each shows: each becomes an entry that opens its folder.
  const std::map<WindowHandle, std::string> folders = desktop.shellFolderWindows();

  Capture capture;
  // The largest window of each program, programs in the order their first
  // window comes in the enumeration (the topmost first); a folder window
  // stands for itself, under a key that no executable name has.
  std::vector<std::string> order;
  std::map<std::string, WindowFacts> largest;
  std::map<std::string, std::string> folderOfKey;
  for (const TopLevelWindow& window : desktop.topLevelWindows()) {
    if (window.ownerPid == self || !desktop.isWindowVisible(window.handle) ||
        desktop.ownerWindow(window.handle) != 0 || desktop.windowTitle(window.handle).empty() ||
        std::find(shell.begin(), shell.end(), window.handle) != shell.end()) {
      continue;
    }
    WindowFacts facts = factsOf(desktop, processes.value(), monitors, window);
    // A window without area cannot be placed again.
    if (facts.exe.empty() || facts.monitor == 0 || facts.position[2] <= 0 ||
        facts.position[3] <= 0) {
      continue;
    }
    if (const auto folder = folders.find(window.handle); folder != folders.end()) {
      const std::string key = concat("\n", window.handle);
      order.push_back(key);
      largest.emplace(key, facts);
      folderOfKey.emplace(key, folder->second);
      continue;
    }
    const auto area = [](const WindowFacts& f) { return f.position[2] * f.position[3]; };
    auto known = largest.find(facts.exe);
    if (known == largest.end()) {
      order.push_back(facts.exe);
      largest.emplace(facts.exe, facts);
    } else if (area(facts) > area(known->second)) {
      known->second = facts;
    }
  }

  std::vector<CommentedEntry> entries;
  for (const std::string& exe : order) {
    const WindowFacts& facts = largest.at(exe);
    Entry entry;
    if (const auto folder = folderOfKey.find(exe); folder != folderOfKey.end()) {
      entries.push_back(CommentedEntry{
          folderEntry(folder->second, desktop.windowTitle(facts.handle), facts), ""});
      continue;
    }
    entry.Name = programName(exe);
    // A packaged app is started again by its app ID: its path changes with
    // each update of the app.
    if (auto app = desktop.processAppId(facts.pid)) {
      entry.App = std::move(*app);
      placeLike(entry, facts);
      entries.push_back(CommentedEntry{std::move(entry), ""});
      continue;
    }
    const auto path = desktop.processImagePath(facts.pid);
    if (!path) {
      capture.notes += concat("Left out ", exe, " (process ", facts.pid,
                              "): the system does not tell its program's path\n");
      continue;
    }
    entry.Path = forwardSlashes(*path);
    entry.Procname = exe;
    if (const auto commandLine = desktop.processCommandLine(facts.pid)) {
      keepArguments(entry, argumentsTextOf(*commandLine));
    }
    // The path and the arguments are the system's, as they are: a %NAME% in
    // them is no variable of the configuration.
    entry.Expand = !holdsVariableNames(entry);
    placeLike(entry, facts);
    entries.push_back(CommentedEntry{std::move(entry), ""});
  }
  capture.configuration = writeConfiguration(entries);
  return capture;
}

}  // namespace startlets
