#include "startlets/run/entry_plan.hpp"

#include "startlets/launch/launch_plan.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

ActionPlan actionPlanOf(const std::string& name, const OptionalList& actionParams) {
  ActionPlan plan;
  plan.name = name;
  plan.action = findWindowAction(name);
  if (plan.action) plan.offset = actionOffset(*plan.action, actionParams);
  return plan;
}

// Whether the action aims the mouse at the window (a press or posted
// messages at a position inside it).
bool clicks(const ActionPlan& plan) {
  return plan.action && plan.action->params == ActionParams::clickOffset;
}

// Keys that ask for opposite things of the same window. A click aims at a
// position inside a shown window, so it cannot follow "windowstate"
// "minimized", which every window gets before its action.
std::optional<Error> contradiction(const EntryPlan& plan) {
  if (plan.placement.state != WindowStateChoice::minimized) return std::nullopt;
  const auto minimisedAndClicked = [](std::string_view key, const std::string& name) {
    return Error{concat("windowstate 'minimized' and ", key, " '", name,
                        "' contradict: every window is minimised before its action, and a "
                        "click needs the window shown")};
  };
  if (clicks(plan.action)) return minimisedAndClicked("action", plan.action.name);
  if (plan.entry.Procs && clicks(plan.procsAction)) {
    return minimisedAndClicked("procsaction", plan.procsAction.name);
  }
  return std::nullopt;
}

Result<EntryPlan> planEntry(const Entry& entry, std::vector<std::size_t> after) {
  EntryPlan plan;
  plan.entry = entry;
  plan.after = std::move(after);
  auto placement = placementRequestOf(entry);
  if (!placement) return placement.error();
  plan.placement = placement.value();
  auto startShow = startShowCommand(entry.StartState);
  if (!startShow) return startShow.error();
  plan.startShow = startShow.value();
  plan.action = actionPlanOf(entry.Action, entry.ActionParams);
  plan.procsAction = actionPlanOf(entry.ProcsAction, entry.ActionParams);
  if (auto contradicts = contradiction(plan)) return *contradicts;
  return plan;
}

// "action 'hdie' is not hide, close, click or postclick", or the click
// offset's fault; nothing for an empty or usable action.
std::optional<std::string> actionFault(std::string_view key, const ActionPlan& plan) {
  if (!plan.wouldFail()) return std::nullopt;
  if (!plan.action) {
    return concat(key, " '", visibleControls(plan.name), "' is not ", actionNamesText());
  }
  return concat(key, " '", plan.name,
                "': ", paramsErrorText(*plan.action, plan.offset.error(), "").checkNote);
}

}  // namespace

Result<std::vector<EntryPlan>> planEntries(const std::vector<Entry>& entries,
                                           const StartOrder& order) {
  std::vector<EntryPlan> plans;
  plans.reserve(entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index) {
    auto plan =
        planEntry(entries[index], index < order.size() ? order[index] : std::vector<std::size_t>{});
    if (!plan) {
      return Error{visibleControls(
          concat("entry ", index + 1, " '", entries[index].Name, "': ", plan.error().message))};
    }
    plans.push_back(std::move(plan.value()));
  }
  return plans;
}

std::vector<std::string> actionFaults(const EntryPlan& plan) {
  std::vector<std::string> faults;
  if (auto fault = actionFault("action", plan.action)) faults.push_back(*fault);
  if (plan.entry.Procs && !plan.procsAction.name.empty()) {
    if (auto fault = actionFault("procsaction", plan.procsAction)) faults.push_back(*fault);
  }
  return faults;
}

}  // namespace startlets
