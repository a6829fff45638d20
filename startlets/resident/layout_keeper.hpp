// What a resident instance keeps of a run: for every enabled entry that
// places windows, its processes (carried on from the runner, or found afresh)
// and its windows. It puts the windows back where the entry places them (a
// re-apply) and places once the windows that the entry's programs show after
// the run. It starts nothing and minimises, closes or clicks nothing. Both
// go through the runner's own stages: the entry's ProcessFamily finds its
// processes, its WindowWatch filters and places its windows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "startlets/run/driver.hpp"
#include "startlets/run/startlet.hpp"

namespace startlets {

class LayoutKeeper {
 public:
  // `prepared` and `services` must outlive the keeper. `runners` are the
  // run's runners, done (none for a re-apply without a run): an entry whose
  // runner is among them carries on with the processes that it found. The
  // windows shown now are the ones a later look does not count as new; the
  // processes of now are judged with one process list.
  LayoutKeeper(const PreparedRun& prepared, RunnerServices& services,
               const std::vector<std::unique_ptr<Startlet>>& runners);

  // What a re-apply did, for its summary line.
  struct PutBack {
    int windows = 0;     // placed where the entry asks
    int entries = 0;     // entries that place windows
    int notRunning = 0;  // of those, entries with no process now
  };
  // Takes one process list, brings every entry's processes up to date with
  // it, and places every visible window of them that passes the entry's
  // filters, each with its line; the entries place at the same time, each
  // on a thread of its own, as the runners do. `onlyEntries`, when given,
  // names the entries to place (the others are not counted). nullopt when
  // the list could not be taken (an error line says why).
  std::optional<PutBack> putWindowsBack(const std::set<std::string>* onlyEntries = nullptr);

  // One look for windows shown since the last one: every top-level window
  // not seen shown before that is visible now, of a process of an entry,
  // that passes the entry's filters, is placed once with a line. At most one
  // process list is taken, and only when such a window belongs to a process
  // not judged yet.
  void lookForNewWindows();
  // The same for one window that the system said was shown.
  void windowShown(WindowHandle window);

  // How many entries place windows.
  std::size_t entryCount() const { return kept_.size(); }

 private:
  struct KeptEntry {
    const EntryPlan* plan = nullptr;
    std::unique_ptr<LogChannel> log;
    std::unique_ptr<ProcessFamily> family;
    std::unique_ptr<WindowWatch> windows;
  };

  // One process list, shared by every entry's family; null when it could
  // not be taken (an error line says why).
  std::shared_ptr<const ProcessMap> refreshProcesses();
  // Judges the windows shown since the last look (`shown`, each visible
  // and not seen shown before) and places those of the entries' processes.
  void placeNewWindows(const std::vector<WindowHandle>& shown);
  // The window's owner, remembered while the window is known.
  std::uint32_t ownerOf(WindowHandle window);
  bool isEntryProcess(std::uint32_t pid) const;
  // Whether the process was judged to belong to no entry, and is still the
  // process that was judged.
  bool isOtherProcess(std::uint32_t pid);

  RunnerServices& services_;
  std::vector<KeptEntry> kept_;
  // Windows seen shown (placed or judged); forgotten when they are gone.
  std::set<WindowHandle> known_;
  // Hidden windows of processes that belong to no entry: a look does not ask
  // again whether they are shown (a window keeps its process for life, and a
  // process that owns a window still runs, so its ID was not reused).
  std::set<WindowHandle> othersHidden_;
  std::map<WindowHandle, std::uint32_t> owners_;
  // Processes of the latest list that belong to no entry, each with its
  // creation time once a window of it was judged (an ID that the system
  // gave to a new process since is judged again).
  std::map<std::uint32_t, std::optional<std::uint64_t>> otherPids_;
  // known_'s size after it was last cleared of windows that are gone.
  std::size_t knownAtLastSweep_ = 0;
};

}  // namespace startlets
