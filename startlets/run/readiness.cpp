/*
 * Lets entries wait for one another across threads. A board keeps, under one lock, the first
 * outcome of each entry with its time and a sequence number, and waiters sleep until an entry they
 * asked for has one. waitForTurn takes its prerequisites off the board as they arrive, then sits
 * out the start delay, and ends with a new process list because the earlier one has aged
 * meanwhile.
 */
#include "startlets/run/readiness.hpp"

#include <algorithm>

#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/run/start_order.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

ReadinessBoard::ReadinessBoard(std::vector<std::string> names, Desktop& clock)
    : clock_(clock),
      names_(std::move(names)),
      startedAt_(clock.steadyMilliseconds()),
      states_(names_.size()) {}

void ReadinessBoard::markReady(std::size_t index, Readiness how) {
  const std::int64_t now = clock_.steadyMilliseconds();
  {
    std::lock_guard<std::mutex> guard(lock_);
    State& state = states_.at(index);
    // The first outcome stands. A later mark changes nothing and wakes nobody.
    if (state.how != Readiness::pending) return;
    // The time was read before the lock was taken, so two threads can store times out of order;
    // the number given under the lock settles who came first.
    state = State{how, now, nextSequence_++};
  }
  // Wakes all waiters, since each may wait for different entries, and does so after the lock is
  // released.
  changed_.notify_all();
}

// Needs at least one index: with an empty list nothing could end the wait.
ReadinessBoard::Arrival ReadinessBoard::waitForFirst(const std::vector<std::size_t>& entries) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    const State* first = nullptr;
    std::size_t firstIndex = 0;
    for (const std::size_t index : entries) {
      const State& state = states_.at(index);
      // The lowest sequence wins, not the list order: with entries 3 and 5 marked as 7 and 2,
      // entry 5 is returned.
      if (state.how != Readiness::pending && (!first || state.sequence < first->sequence)) {
        first = &state;
        firstIndex = index;
      }
    }
    if (first) return Arrival{firstIndex, first->how, first->at};
    // A wake-up may concern an entry not asked for, or nothing at all, so the loop looks again.
    changed_.wait(guard);
  }
}

void StartTurn::markReady(bool startFailed) const {
  if (board) board->markReady(index, startFailed ? Readiness::startFailed : Readiness::ready);
}

// Null means either that there was nothing to wait for or that the new list could not be taken;
// only the latter writes an error line.
std::shared_ptr<const ProcessMap> waitForTurn(const StartTurn& turn, std::int64_t startDelay,
                                              Desktop& desktop, LogChannel& log,
                                              LogChannel& errors) {
  const bool waitsForOthers = turn.board && !turn.prerequisites.empty();
  if (!waitsForOthers && startDelay <= 0) return nullptr;

  if (waitsForOthers) {
    ReadinessBoard& board = *turn.board;
    std::vector<std::string> names;
    for (const std::size_t index : turn.prerequisites) {
      names.push_back(concat("'", board.name(index), "'"));
    }
    log.print(concat("Waiting for ", namesText(names), " to be ready"));
    std::vector<std::size_t> pending = turn.prerequisites;
    std::int64_t lastReadyAt = 0;
    while (!pending.empty()) {
      const ReadinessBoard::Arrival arrival = board.waitForFirst(pending);
      // An entry that does not run is not waited for: the driver marked it
      // as it started the runners.
      if (arrival.how != Readiness::disabled && arrival.how != Readiness::skipped &&
          arrival.how != Readiness::notNow) {
        // A failed start counts here as well, because time was spent waiting for it.
        lastReadyAt = std::max(lastReadyAt, arrival.at);
      }
      // The index came out of `pending`, so the search finds it, and each round shortens the list
      // by one.
      pending.erase(std::find(pending.begin(), pending.end(), arrival.index));
      const std::string name = concat("'", board.name(arrival.index), "'");
      const std::string waited =
          delaySecondsText(std::max<std::int64_t>(0, arrival.at - board.startedAt()));
      switch (arrival.how) {
        case Readiness::ready:
        // waitForFirst does not return a pending entry; the case only completes the switch.
        case Readiness::pending:
          log.print(concat(kGreen, name, " is ready after ", waited, " seconds", kReset));
          break;
        case Readiness::startFailed:
          log.print(concat(kYellow, name, " failed to start; going on after ", waited, " seconds",
                           kReset));
          break;
        case Readiness::disabled:
          log.print(concat(name, " is disabled; not waiting for it"));
          break;
        case Readiness::skipped:
          log.print(concat(name, " does not run on this computer; not waiting for it"));
          break;
        case Readiness::notNow:
          log.print(concat(name, " does not run now; not waiting for it"));
          break;
      }
    }
    // What follows happens after the last of them got ready. The system's
    // clock, which all threads share, is past that moment already; a clock
    // that each thread keeps for itself, as the tests' desktop does, is
    // brought up to it here.
    if (const std::int64_t behind = lastReadyAt - desktop.steadyMilliseconds(); behind > 0) {
      // With the last arrival at 8000 and this clock at 6500, it sleeps 1500. If no prerequisite
      // ran, lastReadyAt is still 0 and nothing is added.
      desktop.sleepMilliseconds(behind);
    }
  }
  // The delay starts once the prerequisites are done, so the two waits add up.
  if (startDelay > 0) {
    log.print(concat("Delaying the start by ", delaySecondsText(startDelay), " seconds"));
    desktop.sleepMilliseconds(startDelay);
    log.print("Start delay over");
  }

  return freshSnapshot(desktop, errors);
}

std::shared_ptr<const ProcessMap> freshSnapshot(Desktop& desktop, LogChannel& errors) {
  auto fresh = BuildProcessMap(desktop);
  if (!fresh) {
    errors.print(concat("Error building process map: ", fresh.error().message));
    return nullptr;
  }
  return std::make_shared<const ProcessMap>(std::move(fresh.value()));
}

}  // namespace startlets
