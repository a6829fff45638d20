// Taking a snapshot of the process list through the desktop seam.
#pragma once

#include "startlets/desktop/process_map.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"

namespace startlets {

// Takes a new snapshot of every process in the platform's list.
Result<ProcessMap> BuildProcessMap(Desktop& desktop);

}  // namespace startlets
