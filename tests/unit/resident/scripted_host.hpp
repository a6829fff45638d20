// A resident host that plays a script of events at fake times, for the
// tests of the resident instance.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "startlets/platform/desktop.hpp"
#include "startlets/platform/resident_host.hpp"

namespace startlets::testing {

using Kind = ResidentEventKind;

// Plays a script of events at given fake times, with the wakes the handler
// asks for in between, then asks the instance to stop. A step may change the
// desktop before its event (or instead of one: `event` nullopt).
class ScriptedHost : public ResidentHost {
 public:
  struct Step {
    std::int64_t at;
    std::optional<ResidentEvent> event;
    std::function<void()> change = {};
  };
  ScriptedHost(Desktop& desktop, std::vector<Step> script)
      : desktop_(desktop), script_(std::move(script)) {}

  Status registerHotKey(std::uint32_t modifiers, std::uint32_t key) override {
    hotKeys.push_back({modifiers, key});
    if (!hotKeyFailure.empty()) return Error{hotKeyFailure};
    return Ok();
  }
  void unregisterHotKey() override { ++hotKeysGivenBack; }
  bool windowEventsDelivered() override { return events; }
  NotificationArea* notificationArea() override { return area; }
  Status watchFile(const std::string& path) override {
    watched.push_back(path);
    return Ok();
  }
  void run(ResidentHandler& handler) override {
    std::size_t next = 0;
    for (;;) {
      const std::optional<std::int64_t> wake = handler.nextWake();
      const bool scripted = next < script_.size();
      if (!scripted && (!wake || *wake > lastWake)) break;
      const bool wakeFirst = wake && (!scripted || *wake < script_[next].at);
      const std::int64_t at = wakeFirst ? *wake : script_[next].at;
      desktop_.sleepMilliseconds(at - desktop_.steadyMilliseconds());
      if (wakeFirst) {
        handler.handle(ResidentEvent{Kind::wake});
        continue;
      }
      const Step& step = script_[next++];
      if (step.change) step.change();
      if (!step.event) continue;
      const ResidentReply reply = handler.handle(*step.event);
      answers.push_back(reply.answer);
      if (!reply.keepRunning) {
        ended = true;
        return;
      }
    }
    ended = !handler.handle(ResidentEvent{Kind::stopRequested}).keepRunning;
  }

  bool events = true;
  std::string hotKeyFailure;
  int hotKeysGivenBack = 0;
  NotificationArea* area = nullptr;
  std::vector<std::string> watched;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hotKeys;
  // Wakes later than this are not waited for once the script is done (the
  // look once a second would go on for ever).
  std::int64_t lastWake = 1'000'000;
  std::vector<int> answers;
  bool ended = false;

 private:
  Desktop& desktop_;
  std::vector<Step> script_;
};

}  // namespace startlets::testing
