// The windows of one runner's processes: the looks at the desktop, the title
// and class filters, each action on a window with the placement before it,
// and the watch afterwards, which acts on new windows, minimises again the
// windows that do not stay minimised and places again those that leave
// their place.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "startlets/desktop/click_offset.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/desktop/window_actions.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/run/entry_plan.hpp"
#include "startlets/run/process_family.hpp"

namespace startlets {

// How often waiting and watching look at the windows: often enough that a
// window is acted on within a quarter second of appearing, seldom enough
// that looking costs next to no processor time.
inline constexpr std::int64_t kWindowPollMs = 150;

class WindowWatch {
 public:
  // `plan`, `family` and the channels must outlive the watch. `log` is the
  // entry log; `logs` the process-wide channels.
  WindowWatch(const EntryPlan& plan, ProcessFamily& family, Desktop& desktop, LogChannel& log,
              Logs logs);

  // One look at the desktop while waiting or watching: every top-level window
  // with its owner (remembered for windows seen before). The family takes a
  // fresh process list first when the look calls for one.
  std::vector<TopLevelWindow> look();

  // When a window that fails the filters gets its line in the entry log:
  // never (while waiting), always (the actions), or the first time only
  // (the watch looks at the same windows again and again).
  enum class Report { never, always, once };
  // Whether the window passes the title and class filters.
  bool passesFilters(WindowHandle window, Report report);

  // Applies the action to one visible window that passed the filters, after
  // placing the window when the entry places windows and it was not placed
  // yet; an error goes to the error log. Notes the window for the watch. A
  // null action only places the window.
  void actOn(const WindowAction* action, const ClickOffset& offset, WindowHandle window);

  // Places one visible window that passed the filters as the entry asks
  // now, with the entry line, whether or not it was placed before: the
  // layout put back after the desktop changed, or a window shown later.
  enum class Placed { there, notThere, gone };
  Placed placeAgain(WindowHandle window);

  // Watches for the entry's "watch" milliseconds: acts on every new window
  // of the entry's processes, keeps minimised and placed the ones acted on.
  void watchWindows();

 private:
  // What the watch knows of a window that it acted on (closedOrClicked: also
  // a window that was only placed). A minimise request is pending until the
  // window is seen minimised; one that is not seen carried out within two
  // looks is made again, a bounded number of times in a row, after which the
  // window is given up.
  enum class Handled { closedOrClicked, minimisePending, minimised, givenUp };
  struct HandledWindow {
    Handled state = Handled::closedOrClicked;
    int looksPending = 0;     // looks since the pending request
    int minimiseRetries = 0;  // requests made again since last seen minimised
  };
  // What the watch remembers of a window seen at a look.
  struct SeenWindow {
    std::optional<std::uint32_t> owner;
    std::optional<std::string> className;  // a window keeps its class for life
    std::uint64_t look = 0;                // the latest look that saw it
  };
  // A placed window: the visible frame and state it was given, and how
  // often the watch placed it again.
  struct PlacedWindow {
    Rect frame;
    WindowShow show = WindowShow::normal;
    int replacements = 0;
    bool stateAsked = false;  // the placement it got sets a state
    bool leftAlone = false;   // not placed, did not stay, or placed again too often
  };

  // The watch's look at a window that it minimised before: notes it
  // minimised, or minimises it again (through `action`) when it was restored
  // or is still not minimised two looks after the request.
  void keepMinimised(const WindowAction& action, WindowHandle window, HandledWindow& known);
  // Places the window as the entry asks, right before its action (nothing
  // when the entry asks for no placement), with an entry line, and keeps
  // where it went for the watch. A window that did not get there, or could
  // not be placed, is left alone by the watch. Returns false when the
  // window no longer exists.
  bool placeWindow(WindowHandle window);
  // The watch's look at a window acted on before: places again one that
  // left its place or state, up to kMaxReplacements times.
  // `stateFromAction`: the window's action sets its state itself (it
  // minimises), so the state is not compared.
  void keepInPlace(WindowHandle window, bool stateFromAction);

  const EntryPlan& plan_;
  const Entry& entry_;
  ProcessFamily& family_;
  Desktop& desktop_;
  LogChannel& log_;
  Logs logs_;
  std::uint64_t looks_ = 0;
  std::unordered_map<WindowHandle, SeenWindow> seen_;
  std::map<WindowHandle, HandledWindow> handled_;
  std::map<WindowHandle, PlacedWindow> placed_;
  bool monitorWarned_ = false;
  // Windows whose filter result the entry log has shown (or could have).
  std::set<WindowHandle> reportedFilteredOut_;
};

}  // namespace startlets
