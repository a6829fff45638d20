// What the error lines of a stretch of work add up to, for the notice that
// tells the user of them: how many lines, which entries wrote them and the
// first one's text. An entry's runner names its entry for its thread with
// an EntryScope; lines written on other threads belong to no entry.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "startlets/log/log_channel.hpp"

namespace startlets {

class ErrorTally : public LineObserver {
 public:
  // For the life of the scope, lines written on this thread belong to the
  // entry `name` (which must outlive the scope).
  class EntryScope {
   public:
    explicit EntryScope(const std::string& name);
    ~EntryScope();
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

   private:
    const std::string* outer_;
  };

  struct Count {
    std::uint64_t lines = 0;
    // The entries that wrote error lines, by name.
    std::set<std::string> entries;
    // The first line's message, after its entry's name and ": " when it
    // belongs to one; "" when none was written.
    std::string first;
  };

  void observe(std::string_view message) override;
  // Forgets what was counted: a new stretch of work begins.
  void restart();
  // What was counted since the start or the last restart.
  Count count() const;

 private:
  mutable std::mutex lock_;
  Count count_;
};

}  // namespace startlets
