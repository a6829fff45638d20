#include "startlets/run/driver.hpp"

#include <system_error>
#include <thread>

#include "startlets/config/decode.hpp"
#include "startlets/launch/path_clean.hpp"
#include "startlets/text/format.hpp"
#include "startlets/desktop/window_ops.hpp"

namespace startlets {

std::string configurationPath(System& system) {
  return system.getenv("STARTLETS_PATH").value_or("startlets.json");
}

int runDriver(RunnerServices& services) {
  LogChannel& general = services.logs.general;
  LogChannel& error = services.logs.error;

  const std::string path = configurationPath(services.desktop);
  auto text = readWholeFile(services.desktop, path);
  if (!text) {
    error.print(concat("Error reading startlets file: ", text.error().message));
    return kExitDriverFailed;
  }
  general.print(concat("Parsing startlets: ", text.value()));
  auto startlets = decodeStartlets(text.value());
  if (!startlets) {
    error.print(concat("Error parsing startlets file: ", startlets.error().message));
    return kExitDriverFailed;
  }
  const std::vector<Entry> entries = startlets.value().Entries.value_or(std::vector<Entry>{});

  general.print("Validating paths of startlets");
  for (const Entry& entry : entries) {
    // The cleaned form serves this test only; the entry keeps its path.
    if (auto exists = checkPath(services.desktop, "stat", cleanPath(entry.Path)); !exists) {
      error.print(concat("Error checking path: ", exists.error().message));
      return kExitDriverFailed;
    }
  }

  general.print("Building process map");
  auto snapshot = BuildProcessMap(services.desktop);
  if (!snapshot) {
    error.print(concat("Error building process map: ", snapshot.error().message));
    return kExitDriverFailed;
  }

  general.print("Processing startlets");
  processStartlets(entries, std::make_shared<const ProcessMap>(std::move(snapshot.value())),
                   services);
  return error.lineCount() == 0 ? kExitCompleted : kExitRunnerErrors;
}

void processStartlets(const std::vector<Entry>& entries,
                      const std::shared_ptr<const ProcessMap>& snapshot, RunnerServices& services) {
  CompletionCounter wg;
  std::vector<std::unique_ptr<Startlet>> runners;
  std::vector<std::thread> threads;
  for (const Entry& entry : entries) {
    if (entry.Disabled) {
      services.logs.general.print(
          concat(kYellow, "Startlet disabled: ", entryFieldsText(entry), kReset));
      continue;
    }
    runners.push_back(std::make_unique<Startlet>(entry, snapshot, wg, services));
    Startlet* runner = runners.back().get();
    runner->Init();
    wg.add(1);
    try {
      threads.emplace_back([runner] { runner->Run(); });
    } catch (const std::system_error& failure) {
      // Out of threads: this entry cannot run, the others go on.
      services.logs.error.print(
          concat("Error starting runner for ", entry.Name, ": ", failure.what()));
      wg.done();
    }
  }
  wg.wait();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace startlets
