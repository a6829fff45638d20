// The window actions that "action" and "procsaction" name, as one table
// (kWindowActions in window_actions.cpp). The runner, its watch, --check and
// the tests walk the table: a new action is one row there plus its window
// operation (desktop/window_ops), its name in startlets.schema.json (a test
// compares the schema's names with the table) and its README text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "startlets/config/records.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"
#include "startlets/desktop/click_offset.hpp"

namespace startlets {

// What an action reads from "actionparams".
enum class ActionParams {
  none,         // nothing: the list is ignored
  clickOffset,  // the x and y offsets from the window's outer top-left corner
};

// What the watch does with the windows of a process that has the action.
enum class WatchRule {
  oncePerWindow,      // every new window gets the action once
  againWhenRestored,  // and again whenever it is no longer minimised
};

// What an action works with besides the window.
struct ActionContext {
  Desktop& desktop;
  LogChannel& general;  // program-wide lines
  LogChannel& entry;    // the entry's own lines
  ClickOffset offset;   // for ActionParams::clickOffset
};

struct WindowAction {
  // The configuration's name, exact and case-sensitive: "hide".
  std::string_view name;
  ActionParams params;
  // Acts on one visible window that passed the filters; the error is a
  // whole error line.
  Status (*act)(const ActionContext& context, WindowHandle window);
  // The entry line before a process's windows: "<heading><pid>".
  std::string_view heading;
  // The entry line of an invisible window: "Window <handle><invisibleNote>".
  std::string_view invisibleNote;
  WatchRule watch;
  // "Watch: <watchVerb> new window N of process P"; with againWhenRestored
  // also "Watch: window N was restored, <watchVerb> it again".
  std::string_view watchVerb;
  // What --check says the action does: "windows: <checkText>", followed by
  // the offset for actions that take one.
  std::string_view checkText;
};

// Every action, in the order the documentation lists them.
std::span<const WindowAction> windowActions();

// The action of that exact name, or null: no action ("Nothing to do").
const WindowAction* findWindowAction(std::string_view name);

// "hide, close, click or postclick".
std::string actionNamesText();

// The offset an action takes from "actionparams"; {0, 0} for actions that
// take none, which never fail.
Result<ClickOffset, ClickOffsetError> actionOffset(const WindowAction& action,
                                                   const OptionalList& actionParams);

// A failure of actionOffset in the two forms it is shown in: the run's error
// line (which shows `record`, the runner record, when there are too few
// parameters) and --check's note ("fewer than 2 action params").
struct ParamsErrorText {
  std::string line;
  std::string checkNote;
};
ParamsErrorText paramsErrorText(const WindowAction& action, const ClickOffsetError& error,
                                const std::string& record);

// What --check says the action does with these parameters: "minimise",
// "click at 85, 150 from the top-left corner", "click (fails: x: ...)".
// `offset` is what actionOffset read for the action.
std::string checkDescription(const WindowAction& action,
                             const Result<ClickOffset, ClickOffsetError>& offset);

}  // namespace startlets
