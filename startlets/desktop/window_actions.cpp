/*
 * Keeps the window actions as rows of one constant table and answers lookups and texts from it.
 * The small functions at the top give the window operations one common signature, each picking
 * what it needs from the context, so a row can hold a plain function pointer. An action's params
 * field decides whether its offset is read, and the same field decides whether the description for
 * --check mentions one.
 */
#include "startlets/desktop/window_actions.hpp"

#include <algorithm>

#include "startlets/desktop/window_ops.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

Status hideAction(const ActionContext& context, WindowHandle window) {
  return hideWindow(context.desktop, window);
}

Status closeAction(const ActionContext& context, WindowHandle window) {
  return closeWindow(context.desktop, window);
}

Status clickAction(const ActionContext& context, WindowHandle window) {
  return clickWindow(context.desktop, context.general, window, context.offset.x, context.offset.y);
}

// Both channels are needed here: the window's rectangle is written on general, the line naming the
// receiver on entry.
Status postClickAction(const ActionContext& context, WindowHandle window) {
  return postClickWindow(context.desktop, context.general, context.entry, window, context.offset.x,
                         context.offset.y);
}

// The fields are filled by position, so two texts swapped within a row would still compile. The
// headings end in a space because the process ID follows directly.
constexpr WindowAction kWindowActions[] = {
    {"hide", ActionParams::none, hideAction, "Hiding windows for process: ",
     " hidden, nothing to hide", WatchRule::againWhenRestored, "minimising", "minimise"},
    {"close", ActionParams::none, closeAction, "Closing windows for process: ",
     " closed, nothing to close", WatchRule::oncePerWindow, "closing", "close"},
    {"click", ActionParams::clickOffset, clickAction, "Clicking windows for process: ",
     " hidden, nothing to click", WatchRule::oncePerWindow, "clicking", "click"},
    {"postclick", ActionParams::clickOffset, postClickAction,
     "Posting clicks to windows of process: ", " hidden, nothing to click",
     WatchRule::oncePerWindow, "posting a click to", "post a click"},
};

}  // namespace

std::span<const WindowAction> windowActions() { return kWindowActions; }

const WindowAction* findWindowAction(std::string_view name) {
  const auto found =
      std::find_if(std::begin(kWindowActions), std::end(kWindowActions),
                   [name](const WindowAction& action) { return action.name == name; });
  // The result points into the constant table, so callers may keep it and need not free it.
  return found == std::end(kWindowActions) ? nullptr : found;
}

std::string actionNamesText() {
  TextBuilder text;
  const std::size_t count = std::size(kWindowActions);
  for (std::size_t i = 0; i < count; ++i) {
    // With four names, i = 1 and 2 put a comma before the name and i = 3 puts " or ".
    if (i > 0) text << (i + 1 == count ? " or " : ", ");
    text << kWindowActions[i].name;
  }
  return std::move(text).str();
}

Result<ClickOffset, ClickOffsetError> actionOffset(const WindowAction& action,
                                                   const OptionalList& actionParams) {
  // The list is not looked at here, so a malformed one cannot make such an action fail.
  if (action.params == ActionParams::none) return ClickOffset{};
  return clickOffsetOf(actionParams);
}

ParamsErrorText paramsErrorText(const WindowAction& action, const ClickOffsetError& error,
                                const std::string& record) {
  switch (error.kind) {
    case ClickOffsetError::Kind::kTooFew:
      return {concat("Not enough action params for ", action.name, ": ", record),
              "fewer than 2 action params"};
    case ClickOffsetError::Kind::kBadX:
      return {concat("Error converting x to int: ", error.parseMessage),
              concat("x: ", error.parseMessage)};
    case ClickOffsetError::Kind::kBadY:
      return {concat("Error converting y to int: ", error.parseMessage),
              concat("y: ", error.parseMessage)};
  }
  return {};
}

std::string checkDescription(const WindowAction& action,
                             const Result<ClickOffset, ClickOffsetError>& offset) {
  if (action.params == ActionParams::none) return std::string(action.checkText);
  if (!offset) {
    // The record can be empty because it appears only in the error line, and just the note is
    // used: "click (fails: fewer than 2 action params)".
    return concat(action.checkText,
                  " (fails: ", paramsErrorText(action, offset.error(), "").checkNote, ")");
  }
  return concat(action.checkText, " at ", offset.value().x, ", ", offset.value().y,
                " from the top-left corner");
}

}  // namespace startlets
