// The runner of one enabled entry: adopts or starts its program, waits the
// entry's delay, then minimises, closes or clicks the windows of its
// processes. Each runner lives on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/launch/exe_search.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/platform.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/config/records.hpp"

namespace startlets {

// Counts running runners; the driver waits until it is back at zero.
class CompletionCounter {
 public:
  void add(int delta);
  void done();
  void wait();

 private:
  std::mutex lock_;
  std::condition_variable zero_;
  std::int64_t count_ = 0;
};

// What every runner uses besides its own record: the desktop, the clock of
// its entry log, and the process-wide log channels.
struct RunnerServices {
  Desktop& desktop;
  Clock& clock;
  Logs logs;
  std::vector<LogSink*> entryLogSinks;  // standard output
};

// The runner record: a copy of the entry (its fields are the runner's own),
// the runner's log, its snapshot, the shared counter and its action list.
struct Startlet : Entry {
  Startlet(const Entry& entry, std::shared_ptr<const ProcessMap> snapshot,
           CompletionCounter& counter, RunnerServices& services);

  // Gives the runner its colour and entry log (on the driver's thread).
  void Init();
  // The runner's whole life: launch or adoption, delay, post-launch actions,
  // then completion on the counter. Whatever happens on the way, the
  // post-launch phase runs and the counter is told.
  void Run();

  // After the launch: rescan for the further names, then act on every process.
  void postStartlet();
  void hideWindows(const ProcAction& pida);
  void closeWindows(const ProcAction& pida);
  void clickWindows(const ProcAction& pida);

  // "&{{entry values} 0x.. 0x.. 0x.. [{action pid} ...]}".
  std::string recordText() const;

  std::unique_ptr<LogChannel> log;
  std::shared_ptr<const ProcessMap> processes;
  CompletionCounter* wg;
  std::vector<ProcAction> pidActions;

 private:
  // Adopts the running instances or starts the program and waits the delay.
  void adoptOrLaunch();
  Result<std::uint32_t> startProgram(const ProgramResolution& resolution,
                                     const std::string& workdir);
  // Lists the process's windows, applies `act` to the visible ones and notes
  // each invisible one with "Window <handle><invisibleNote>".
  void actOnVisibleWindows(const ProcAction& pida, std::string_view heading,
                           std::string_view invisibleNote,
                           const std::function<void(WindowHandle)>& act);

  RunnerServices& services_;
};

}  // namespace startlets
