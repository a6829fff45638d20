// Entries that wait for others ("after"): one readiness flag per entry, set
// once by the entry's runner (or by the driver for an entry that does not
// run), and the waits on them. An entry is ready when its runner has adopted
// or started its program, waited its delay and its window wait, and acted on
// its windows; its watch holds nobody back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "startlets/config/records.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/platform/desktop.hpp"

namespace startlets {

// How an entry got ready.
enum class Readiness {
  pending,      // not yet
  ready,        // its runner did its work
  startFailed,  // its program could not be started, or its runner not run
  disabled,     // never runs
  skipped,      // not for this computer
  notNow,       // not for today, or not on this power
};

class ReadinessBoard {
 public:
  // One flag per entry, whose `names` the waits' lines show; the
  // time an entry gets ready is read from `clock`'s steady clock. Made just
  // before the runners start: its time of creation is where their waits
  // begin.
  ReadinessBoard(std::vector<std::string> names, Desktop& clock);

  // Sets entry `index` ready; a second call for the same entry changes
  // nothing, so every path of a runner may call it.
  void markReady(std::size_t index, Readiness how);

  struct Arrival {
    std::size_t index;
    Readiness how;
    std::int64_t at;  // the steady clock when the entry got ready
  };
  // Blocks until one of `entries` is ready and returns the one that got
  // ready first. Every entry is marked at last (by its runner, or by the
  // driver when it does not run), so the wait ends.
  Arrival waitForFirst(const std::vector<std::size_t>& entries);

  const std::string& name(std::size_t index) const { return names_[index]; }
  std::int64_t startedAt() const { return startedAt_; }

 private:
  struct State {
    Readiness how = Readiness::pending;
    std::int64_t at = 0;
    std::uint64_t sequence = 0;  // the order in which entries got ready
  };
  Desktop& clock_;
  const std::vector<std::string> names_;
  const std::int64_t startedAt_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<State> states_;
  std::uint64_t nextSequence_ = 0;
};

// A runner's place in the order: the board, its own entry's position and
// the positions of the entries it waits for. Without a board (a runner run
// on its own) it waits for nobody and marks nothing.
struct StartTurn {
  ReadinessBoard* board = nullptr;
  std::size_t index = 0;
  std::vector<std::size_t> prerequisites;

  // Marks the runner's entry ready, as a failed start when `startFailed`.
  void markReady(bool startFailed) const;
};

// On the runner's own thread, before its program is adopted or started:
// waits until every entry of `turn` is ready, then `startDelay`
// milliseconds, with a line in `log` for each step. The time an entry was
// waited for counts from the start of the runners, which is when the wait
// began: it comes first on the runner's thread. After a wait it takes a
// fresh snapshot and returns it, so that a program started meanwhile is
// adopted rather than started twice; it returns null when it did not wait,
// or, after a line in `errors`, when the snapshot failed.
std::shared_ptr<const ProcessMap> waitForTurn(const StartTurn& turn, std::int64_t startDelay,
                                              Desktop& desktop, LogChannel& log,
                                              LogChannel& errors);

// A new snapshot of the process list, for a runner that waited; null, after
// a line in `errors`, when it cannot be taken.
std::shared_ptr<const ProcessMap> freshSnapshot(Desktop& desktop, LogChannel& errors);

}  // namespace startlets
