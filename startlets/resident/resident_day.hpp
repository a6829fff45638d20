// An instance that stays for the day: keeps the layout (Resident) and
// around it shows the icon with its menu and the notices, watches the
// configuration file and reloads it after a change, and runs the
// configuration again when the menu asks. It owns the configuration in
// use, which a reload or a run replaces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startlets/platform/resident_host.hpp"
#include "startlets/resident/icon_keeper.hpp"
#include "startlets/resident/layout_keeper.hpp"
#include "startlets/resident/resident.hpp"
#include "startlets/run/driver.hpp"

namespace startlets {

// How long the file must stay unchanged after a change before it is read:
// an editor's save is several writes and a rename.
inline constexpr std::int64_t kReloadQuietMs = 500;

struct ResidentFiles {
  std::string configPath;  // full path: watched, reloaded, run again, edited
  std::string logPath;     // main.log's full path, opened from the menu and the notices
};

class ResidentDay : public ResidentHandler {
 public:
  // Carries on from the run that just ended: its configuration, its
  // runners (done; their processes carry on) and how it went. Registers
  // the hot key, starts watching the file, shows the icon (when the host
  // has one) and the run's notice. `services` and `host` must outlive it.
  ResidentDay(std::unique_ptr<PreparedRun> prepared,
              const std::vector<std::unique_ptr<Startlet>>& runners, const RunReport& firstRun,
              RunnerServices& services, ResidentHost& host, ResidentFiles files);

  ResidentReply handle(const ResidentEvent& event) override;
  std::optional<std::int64_t> nextWake() override;

  const std::string& endReason() const { return resident_->endReason(); }

 private:
  // Registers the hot key of the configuration in use when it is not the
  // one registered (or gives the old one back), with its line.
  void useHotKey();
  // Reads and checks the file; a valid one becomes the configuration in use.
  void reload();
  // A run as at logon; its configuration becomes the one in use.
  void runAgain();
  // Puts `prepared` in use, with a keeper carrying on from `runners`.
  void use(std::unique_ptr<PreparedRun> prepared,
           const std::vector<std::unique_ptr<Startlet>>& runners);
  // The notice of a run that just ended, when one is due.
  void noticeOf(const RunReport& run);
  void open(const std::string& path);
  std::string toolTip() const;

  RunnerServices& services_;
  ResidentHost& host_;
  const ResidentFiles files_;
  std::unique_ptr<PreparedRun> prepared_;
  std::unique_ptr<LayoutKeeper> keeper_;
  std::unique_ptr<Resident> resident_;
  IconKeeper icon_;
  // The hot key of the configuration in use as written ("" when none), and
  // whether it is registered.
  std::string hotKeyText_;
  bool hotKeyRegistered_ = false;
  std::optional<std::int64_t> reloadAt_;
  // The error lines written before the latest run, and when it ended.
  std::uint64_t errorsBeforeRun_ = 0;
  TimeOfDay lastRun_;
};

}  // namespace startlets
