#include "startlets/run/window_watch.hpp"

#include <algorithm>

#include "startlets/desktop/window_ops.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

// A minimise request not seen carried out at the second look after it is
// made again; a window that is not seen minimised after this many requests in
// a row is left alone, so that a program that restores its window at once
// for ever costs a few lines and requests, not one of each per look.
constexpr int kLooksPerMinimise = 2;
constexpr int kMaxMinimiseRetries = 10;

// How often the watch places a window again that the program keeps moving:
// a few times fixes a program that restores its own position once; more
// would fight a program that insists.
constexpr int kMaxReplacements = 3;

}  // namespace

WindowWatch::WindowWatch(const EntryPlan& plan, ProcessFamily& family, Desktop& desktop,
                         LogChannel& log, Logs logs)
    : plan_(plan), entry_(plan.entry), family_(family), desktop_(desktop), log_(log), logs_(logs) {}

std::vector<TopLevelWindow> WindowWatch::look() {
  ++looks_;
  std::vector<TopLevelWindow> windows;
  for (const WindowHandle handle : desktop_.topLevelWindowHandles()) {
    SeenWindow& seen = seen_[handle];
    if (!seen.owner) seen.owner = desktop_.windowProcessId(handle);
    seen.look = looks_;
    windows.push_back(TopLevelWindow{handle, *seen.owner});
  }
  std::erase_if(seen_, [this](const auto& item) { return item.second.look != looks_; });
  family_.lookedAt(windows);
  return windows;
}

bool WindowWatch::passesFilters(WindowHandle window, Report report) {
  if (entry_.WindowTitle.empty() && entry_.WindowClass.empty()) return true;
  const std::string title = desktop_.windowTitle(window);
  std::optional<std::string>& className = seen_[window].className;
  if (!className) className = desktop_.windowClass(window);
  const bool passes = (entry_.WindowTitle.empty() || wildcardMatch(entry_.WindowTitle, title)) &&
                      (entry_.WindowClass.empty() || wildcardMatch(entry_.WindowClass, *className));
  const bool firstReport = report != Report::never && reportedFilteredOut_.insert(window).second;
  if (!passes && (report == Report::always || (report == Report::once && firstReport))) {
    log_.print(concat(kYellow, "Window ", window,
                      " does not match the filters, left alone (title '", title, "', class '",
                      *className, "')", kReset));
  }
  return passes;
}

void WindowWatch::watchWindows() {
  const std::int64_t duration = entry_.Watch;
  log_.print(concat("Watching for new windows for ", delaySecondsText(duration), " seconds"));
  const std::int64_t start = desktop_.steadyMilliseconds();
  for (;;) {
    const std::int64_t watched = desktop_.steadyMilliseconds() - start;
    if (watched >= duration) break;
    desktop_.sleepMilliseconds(std::min(kWindowPollMs, duration - watched));
    for (const TopLevelWindow& window : look()) {
      if (!family_.recordOf(window.ownerPid) || !desktop_.isWindowVisible(window.handle)) continue;
      // A window acted on was judged then; its title is not read again.
      const auto known = handled_.find(window.handle);
      const bool isNew = known == handled_.end();
      if (isNew && !passesFilters(window.handle, Report::once)) continue;
      const std::vector<const ActionPlan*> actions = family_.watchedActionsOf(window.ownerPid);
      if (actions.empty() || !family_.mayActOn(window.ownerPid)) continue;
      // A window that one of its actions minimises keeps its state through
      // that action's own rule; placement then looks at its rectangle only.
      const auto minimising = std::find_if(actions.begin(), actions.end(), [](auto* planned) {
        return planned->action && planned->action->watch == WatchRule::againWhenRestored;
      });
      const bool stateFromAction = minimising != actions.end();
      if (!isNew) {
        keepInPlace(window.handle, stateFromAction);
        if (stateFromAction) keepMinimised(*(*minimising)->action, window.handle, known->second);
        continue;
      }
      for (const ActionPlan* planned : actions) {
        const WindowAction* action = planned->action;
        if (!action) {
          actOn(nullptr, ClickOffset{}, window.handle);
          continue;
        }
        // Bad parameters were reported by the actions; the watch then leaves
        // the action out.
        if (!planned->offset) continue;
        log_.print(concat("Watch: ", action->watchVerb, " new window ", window.handle,
                          " of process ", window.ownerPid));
        actOn(action, planned->offset.value(), window.handle);
      }
    }
  }
  log_.print("Watch ended");
}

void WindowWatch::keepMinimised(const WindowAction& action, WindowHandle window,
                                HandledWindow& known) {
  if (known.state == Handled::givenUp || known.state == Handled::closedOrClicked) return;
  if (desktop_.isWindowMinimized(window)) {
    known = HandledWindow{Handled::minimised};
    return;
  }
  if (known.state == Handled::minimised) {
    log_.print(concat("Watch: window ", window, " was restored, ", action.watchVerb, " it again"));
    actOn(&action, ClickOffset{}, window);
    return;
  }
  if (++known.looksPending < kLooksPerMinimise) return;
  if (known.minimiseRetries == kMaxMinimiseRetries) {
    log_.print(concat(kYellow, "Watch: window ", window,
                      " does not stay minimised, leaving it alone", kReset));
    known.state = Handled::givenUp;
    return;
  }
  ++known.minimiseRetries;
  log_.print(concat("Watch: window ", window, " is not minimised, ", action.watchVerb,
                    " it again (try ", known.minimiseRetries, " of ", kMaxMinimiseRetries, ")"));
  actOn(&action, ClickOffset{}, window);
}

void WindowWatch::actOn(const WindowAction* action, const ClickOffset& offset,
                        WindowHandle window) {
  // Placed before its first action, so that a click lands at its offset from
  // the window where it was put and a minimised window comes back there;
  // afterwards the watch keeps it in place (keepInPlace).
  if (!placed_.count(window) && !placeWindow(window)) {
    // Gone while it was placed: nothing is left to act on.
    if (action) {
      log_.print(concat(kYellow, "Window ", window, " no longer exists, nothing to ", action->name,
                        kReset));
    }
    handled_.try_emplace(window);
    return;
  }
  if (!action) {
    handled_.try_emplace(window);
    return;
  }
  const ActionContext context{desktop_, logs_.general, log_, offset};
  if (Status done = action->act(context, window); !done) {
    logs_.error.print(done.error().message);
  }
  if (action->watch == WatchRule::againWhenRestored) {
    // A pending request: the watch looks for it to be carried out. The
    // count of requests made again stays until the window is seen minimised.
    HandledWindow& known = handled_[window];
    known.state = Handled::minimisePending;
    known.looksPending = 0;
  } else {
    handled_.try_emplace(window);
  }
}

bool WindowWatch::placeWindow(WindowHandle window) {
  if (!plan_.places()) return true;
  // The layout is chosen by the monitors of this moment, so that a window
  // placed again after a dock or undock gets the layout of the new set. A
  // failed read chooses the entry's own keys; the placement reports it.
  const auto monitors = desktop_.monitors();
  const PlacementRequest& placement =
      plan_.placementFor(monitors ? monitors.value() : std::vector<MonitorInfo>{});
  if (!placement.active()) return true;
  PlacedWindow& placed = placed_[window];
  auto done = placeWindowOnDesktop(desktop_, window, placement);
  if (!done) {
    placed.leftAlone = true;
    switch (done.error().kind) {
      case PlacementFailure::Kind::notResponding:
        log_.print(concat(kYellow, "Window ", window, " does not respond within ",
                          delaySecondsText(kPlacementAnswerMs), " seconds, not placed", kReset));
        break;
      case PlacementFailure::Kind::noMonitors:
        log_.print(
            concat(kYellow, "The system names no monitor, window ", window, " not placed", kReset));
        break;
      case PlacementFailure::Kind::gone:
        log_.print(concat(kYellow, "Window ", window, " no longer exists, not placed", kReset));
        return false;
      case PlacementFailure::Kind::failed:
        logs_.error.print(concat("Error placing window ", window, ": ", done.error().message));
        break;
    }
    return true;
  }
  const PlacementTarget& target = done.value().target;
  if (target.monitorMissing && !monitorWarned_) {
    monitorWarned_ = true;
    log_.print(concat(kYellow, "Monitor ", placement.monitor,
                      " is not connected, windows go to the primary monitor", kReset));
  }
  const Rect& frame = target.frame;
  if (const auto& missed = done.value().missed) {
    // It was tried twice: the watch leaves it where it is.
    placed.leftAlone = true;
    const Rect& is = missed->frame;
    log_.print(concat(kYellow, "Window ", window, " did not stay: asked ",
                      rectFieldsText(frame.Left, frame.Top, frame.Right, frame.Bottom), " ",
                      windowShowName(target.show), ", is ",
                      rectFieldsText(is.Left, is.Top, is.Right, is.Bottom), " ",
                      windowShowName(missed->show), kReset));
    return true;
  }
  // How it got there, when not by the placement call at the first try.
  std::string how;
  auto note = [&how](const std::string& part) { how += concat(how.empty() ? " (" : "; ", part); };
  if (done.value().refusal) {
    note(concat("moved, then shown: the placement call failed: ", *done.value().refusal));
  }
  if (done.value().retried) note("on the second try");
  if (!how.empty()) how += ")";
  log_.print(concat("Placed window ", window, " on monitor ", target.monitorNumber, " at ",
                    rectFieldsText(frame.Left, frame.Top, frame.Right, frame.Bottom), ", ",
                    windowShowName(target.show), how));
  placed.frame = frame;
  placed.show = target.show;
  placed.stateAsked = placement.state != WindowStateChoice::leave;
  return true;
}

WindowWatch::Placed WindowWatch::placeAgain(WindowHandle window) {
  placed_.erase(window);
  if (!placeWindow(window)) return Placed::gone;
  const auto placed = placed_.find(window);
  return placed != placed_.end() && !placed->second.leftAlone ? Placed::there : Placed::notThere;
}

void WindowWatch::keepInPlace(WindowHandle window, bool stateFromAction) {
  const auto known = placed_.find(window);
  if (known == placed_.end() || known->second.leftAlone) return;
  PlacedWindow& placed = known->second;
  const auto drift = placementDrift(desktop_, window, placed.frame, placed.show,
                                    placed.stateAsked && !stateFromAction);
  if (!drift) return;
  if (placed.replacements == kMaxReplacements) {
    placed.leftAlone = true;
    log_.print(concat(kYellow, "Watch: window ", window, " ", *drift, ", placed again ",
                      kMaxReplacements, " times already, leaving it there", kReset));
    return;
  }
  ++placed.replacements;
  log_.print(concat("Watch: window ", window, " ", *drift, ", placing it again (",
                    placed.replacements, " of ", kMaxReplacements, ")"));
  placeWindow(window);
}

}  // namespace startlets
