/*
 * Turns decoded entries into plans whose values are checked and parsed, so that later steps need
 * not read the raw text again. planEntries goes through the entries in file order and stops at the
 * first error, naming the entry; each entry's layouts are planned and checked in the same way. A
 * faulty action does not stop the planning: it is kept in the plan, and actionFaults reports it on
 * request. With a finished plan, the monitors present decide which placement applies.
 */
#include "startlets/run/entry_plan.hpp"

#include <algorithm>
#include <iterator>
#include <variant>

#include "startlets/launch/launch_plan.hpp"
#include "startlets/launch/packaged_app.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// An unknown name leaves `action` empty, and a bad offset is stored as it is. Neither is an error
// here, and the offset is read only for a known action, whose rules it needs.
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
// "minimized", which every window gets before its action. `placement` is
// the entry's own or one of its layouts'.
std::optional<Error> contradiction(const EntryPlan& plan, const PlacementRequest& placement) {
  if (placement.state != WindowStateChoice::minimized) return std::nullopt;
  const auto minimisedAndClicked = [](std::string_view key, const std::string& name) {
    return Error{concat("windowstate 'minimized' and ", key, " '", name,
                        "' contradict: every window is minimised before its action, and a "
                        "click needs the window shown")};
  };
  if (clicks(plan.action)) return minimisedAndClicked("action", plan.action.name);
  // The second action matters only when the entry gives `Procs`, so without it a click there
  // contradicts nothing.
  if (plan.entry.Procs && clicks(plan.procsAction)) {
    return minimisedAndClicked("procsaction", plan.procsAction.name);
  }
  return std::nullopt;
}

// The names of the layout keys of one kind, as the errors list them:
// "\"monitors\" or \"primary\"".
std::string layoutKeysText(bool conditions) {
  // Built from the field table, so a key added there also appears in the error texts.
  std::vector<std::string> names;
  for (const LayoutField& field : kLayoutFields) {
    if (field.condition == conditions) names.push_back(concat("\"", field.key, "\""));
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names read "a", "b" or "c", and two read "a" or "b": the word "or" comes before the
    // last name, unless it is also the first.
    text += concat(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ", names[i]);
  }
  return text;
}

// Whether the layout gives any condition (or any placement key).
bool givesAny(const Layout& layout, bool conditions) {
  // The table's member pointers have different types, so each is visited to ask only whether a
  // value was given. A given zero or empty text counts as given.
  return std::any_of(
      std::begin(kLayoutFields), std::end(kLayoutFields), [&](const LayoutField& field) {
        return field.condition == conditions &&
               std::visit([&](auto member) { return (layout.*member).has_value(); }, field.member);
      });
}

// Reads one layout; the error is "<key>: <what is wrong>" or says which keys
// are missing. `unknown` lists the keys inside it that name nothing.
Result<LayoutPlan> planLayout(const Layout& layout, const std::vector<const UnknownKey*>& unknown) {
  // Tested first, because a misspelt condition would otherwise be reported as a missing one. Only
  // the first unknown key is named.
  if (!unknown.empty()) {
    const std::string& key = unknown.front()->key;
    const auto likely = likelyKey(key, KeyScope::layout);
    return Error{concat("'", key, "'", unknown.front()->place, " is neither a condition (",
                        layoutKeysText(true), ") nor a placement key (", layoutKeysText(false), ")",
                        likely ? concat("; did you mean '", *likely, "'?") : std::string())};
  }
  if (!givesAny(layout, true)) {
    return Error{concat("gives no condition (", layoutKeysText(true), ")")};
  }
  if (!givesAny(layout, false)) {
    return Error{concat("gives no placement key (", layoutKeysText(false), ")")};
  }
  LayoutPlan plan;
  if (layout.Monitors) {
    // Tested while the number is still signed: a negative one would turn into a huge count in the
    // cast below.
    if (*layout.Monitors < 1) {
      return Error{concat("monitors: ", *layout.Monitors, " must be 1 or more")};
    }
    plan.monitors = static_cast<std::size_t>(*layout.Monitors);
  }
  if (layout.Primary) {
    plan.primary = parseMonitorSize(*layout.Primary);
    if (!plan.primary) {
      return Error{
          concat("primary: '", *layout.Primary, "' is not a size in pixels such as \"1920x1080\"")};
    }
  }
  // The placement keys are read as the entry's own are.
  Entry placed;
  // A key the layout leaves out becomes 0 or empty text. It does not fall back to the entry's own
  // value, so a layout has to give its whole placement.
  placed.Monitor = layout.Monitor.value_or(0);
  placed.Position = layout.Position;
  placed.WindowState = layout.WindowState.value_or("");
  auto placement = placementRequestOf(placed);
  if (!placement) return placement.error();
  plan.placement = placement.value();
  plan.position = layout.Position;
  return plan;
}

// Returns at the first fault, so an entry with several shows them one at a time. `after` holds the
// indexes of the entries it starts after, and `unknownKeys` must hold only keys of this entry that
// lie inside a layout.
Result<EntryPlan> planEntry(const Entry& entry, std::vector<std::size_t> after,
                            const std::vector<const UnknownKey*>& unknownKeys) {
  EntryPlan plan;
  plan.entry = entry;
  plan.after = std::move(after);
  auto placement = placementRequestOf(entry);
  if (!placement) return placement.error();
  plan.placement = placement.value();
  auto startShow = startShowCommand(entry.StartState);
  if (!startShow) return startShow.error();
  plan.startShow = startShow.value();
  if (!entry.App.empty()) {
    if (Status id = checkAppId(entry.App); !id) return id.error();
    if (Status keys = checkAppKeys(entry); !keys) return keys.error();
  }
  plan.action = actionPlanOf(entry.Action, entry.ActionParams);
  // Both actions read the same parameters, as the entry has just one set.
  plan.procsAction = actionPlanOf(entry.ProcsAction, entry.ActionParams);
  auto conditions = conditionsOf(entry);
  if (!conditions) return conditions.error();
  plan.conditions = conditions.value();
  auto waitFor = waitPlanOf(entry);
  if (!waitFor) return waitFor.error();
  plan.waitFor = std::move(waitFor.value());
  // Has to come after the placement and both actions are in the plan, because it compares them.
  if (auto contradicts = contradiction(plan, plan.placement)) return *contradicts;
  const std::vector<Layout> layouts = entry.Layouts.value_or(std::vector<Layout>{});
  for (std::size_t index = 0; index < layouts.size(); ++index) {
    std::vector<const UnknownKey*> unknown;
    for (const UnknownKey* key : unknownKeys) {
      if (key->layout == index) unknown.push_back(key);
    }
    auto layout = planLayout(layouts[index], unknown);
    if (layout) {
      // The entry's actions also run under a layout's placement, so each layout is compared with
      // them too. The contradiction replaces the layout's result and so gets the same "layout N"
      // prefix as its other errors.
      if (auto contradicts = contradiction(plan, layout.value().placement)) layout = *contradicts;
    }
    // Numbered from 1 for the reader: index 0 is "layout 1".
    if (!layout) return Error{concat("layout ", index + 1, ": ", layout.error().message)};
    plan.layouts.push_back(std::move(layout.value()));
  }
  return plan;
}

// "action 'hdie' is not hide, close, click or postclick", or the click
// offset's fault; nothing for an empty or usable action.
std::optional<std::string> actionFault(std::string_view key, const ActionPlan& plan) {
  if (!plan.wouldFail()) return std::nullopt;
  if (!plan.action) {
    return concat(key, " '", visibleControls(plan.name), "' is not ", actionNamesText());
  }
  // The action is known here, so what would fail is its offset, and the offset's error can be
  // read.
  return concat(key, " '", plan.name,
                "': ", paramsErrorText(*plan.action, plan.offset.error(), "").checkNote);
}

}  // namespace

// The first layout that holds wins, so their order in the file matters: if those at 0 and 2 both
// hold, the result is 0.
std::optional<std::size_t> EntryPlan::layoutFor(const std::vector<MonitorInfo>& monitors) const {
  const MonitorSet set = monitorSetOf(monitors);
  for (std::size_t index = 0; index < layouts.size(); ++index) {
    if (layouts[index].holdsFor(set)) return index;
  }
  return std::nullopt;
}

// The chosen layout's placement replaces the entry's own and is not merged with it. The reference
// points into this plan and must not be used after the plan is gone.
const PlacementRequest& EntryPlan::placementFor(const std::vector<MonitorInfo>& monitors) const {
  const std::optional<std::size_t> layout = layoutFor(monitors);
  return layout ? layouts[*layout].placement : placement;
}

// Asks whether any placement could apply, whatever monitors are present, so a plan with only
// layouts answers true even when none of them holds now.
bool EntryPlan::places() const {
  return placement.active() ||
         std::any_of(layouts.begin(), layouts.end(),
                     [](const LayoutPlan& layout) { return layout.placement.active(); });
}

Result<std::vector<EntryPlan>> planEntries(const std::vector<Entry>& entries,
                                           const StartOrder& order,
                                           const std::vector<UnknownKey>& unknownKeys) {
  std::vector<EntryPlan> plans;
  plans.reserve(entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index) {
    std::vector<const UnknownKey*> inLayouts;
    for (const UnknownKey& key : unknownKeys) {
      // Keys outside layouts are left out and so do not fail the plan. The pointers lead into the
      // caller's list, which stays unchanged during this call.
      if (key.entry == index && key.layout) inLayouts.push_back(&key);
    }
    auto plan =
        planEntry(entries[index], index < order.size() ? order[index] : std::vector<std::size_t>{},
                  inLayouts);
    if (!plan) {
      // The whole message goes through visibleControls, as it holds the entry's name and other
      // text from the file.
      return Error{visibleControls(
          concat("entry ", index + 1, " '", entries[index].Name, "': ", plan.error().message))};
    }
    plans.push_back(std::move(plan.value()));
  }
  return plans;
}

// Collects the action faults that planEntries lets pass, so a plan can be usable and still have up
// to two of them.
std::vector<std::string> actionFaults(const EntryPlan& plan) {
  std::vector<std::string> faults;
  if (auto fault = actionFault("action", plan.action)) faults.push_back(*fault);
  if (plan.entry.Procs && !plan.procsAction.name.empty()) {
    if (auto fault = actionFault("procsaction", plan.procsAction)) faults.push_back(*fault);
  }
  return faults;
}

}  // namespace startlets
