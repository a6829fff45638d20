/*
 * Turns the desktop's process list into a ProcessMap, or passes on the error when reading it
 * fails.
 */
#include "startlets/desktop/process_snapshot.hpp"

namespace startlets {

Result<ProcessMap> BuildProcessMap(Desktop& desktop) {
  auto processes = desktop.processList();
  if (!processes) return processes.error();
  ProcessMap map;
  for (const ProcessEntry32W& entry : processes.value()) map.add(entry);
  return map;
}

}  // namespace startlets
