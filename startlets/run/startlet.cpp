#include "startlets/run/startlet.hpp"

#include <utility>

#include "startlets/launch/command_line.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/launch/environment.hpp"
#include "startlets/launch/exe_search.hpp"
#include "startlets/text/int_parse.hpp"
#include "startlets/launch/path_clean.hpp"
#include "startlets/text/format.hpp"
#include "startlets/desktop/window_ops.hpp"

namespace startlets {

void CompletionCounter::add(int delta) {
  std::lock_guard<std::mutex> guard(lock_);
  count_ += delta;
  if (count_ <= 0) zero_.notify_all();
}

void CompletionCounter::done() { add(-1); }

void CompletionCounter::wait() {
  std::unique_lock<std::mutex> guard(lock_);
  zero_.wait(guard, [this] { return count_ <= 0; });
}

Startlet::Startlet(const Entry& entry, std::shared_ptr<const ProcessMap> snapshot,
                   CompletionCounter& counter, RunnerServices& services)
    : Entry(entry), processes(std::move(snapshot)), wg(&counter), services_(services) {}

void Startlet::Init() {
  const std::string color = GenerateRandomAnsiColor();
  log = std::make_unique<LogChannel>(services_.clock, "", concat(color, Name, kReset, ": "),
                                     services_.entryLogSinks);
}

void Startlet::Run() {
  adoptOrLaunch();
  postStartlet();
  wg->done();
}

void Startlet::adoptOrLaunch() {
  log->print("Processing startlet");
  pidActions.clear();

  // An empty name never matches, even should some process report no name.
  auto [running, found] = processes->findByName(Procname);
  if (found && !Procname.empty()) {
    TextBuilder line;
    line << kGreen << "Already running" << kReset << " with pids:";
    for (const ProcessMapNode* node : *running) {
      pidActions.push_back(ProcAction{"", node->Proc.th32ProcessID});
      line << ' ' << node->Proc.th32ProcessID;
    }
    log->print(line.str());
    return;
  }

  const ProgramResolution resolution = resolveProgram(services_.desktop, Path);
  TextBuilder command;
  command << resolution.shownProgram;
  if (Flags) {
    for (const std::string& flag : *Flags) command << ' ' << flag;
  }
  log->print(concat(kYellow, "Not running, starting with command '", command.str(), "'", kReset));

  std::string workdir;
  if (!Workdir.empty()) {
    const std::string cleaned = cleanPath(Workdir);
    log->print(concat("Changing workdir to: ", cleaned));
    if (!services_.desktop.checkExists(cleaned)) {
      log->print(concat(kYellow, "Warning workdir '", cleaned, "' does not exist", kReset));
    } else {
      workdir = cleaned;
      log->print(concat("Workdir changed to: ", cleaned));
    }
  }

  Result<std::uint32_t> started = startProgram(resolution, workdir);
  if (!started) {
    services_.logs.error.print(concat("Error starting process: ", started.error().message));
    return;
  }
  const std::uint32_t pid = started.value();
  log->print(concat(kYellow, "Process started with pid: ", pid, kReset));
  pidActions.push_back(ProcAction{"", pid});
  log->print(concat("Waiting for ", delaySecondsText(ActionDelay),
                    " seconds before post startlet for ", Name));
  services_.desktop.sleepMilliseconds(ActionDelay);
}

Result<std::uint32_t> Startlet::startProgram(const ProgramResolution& resolution,
                                             const std::string& workdir) {
  if (resolution.failure) return *resolution.failure;
  Desktop& desktop = services_.desktop;
  std::string program = resolution.program;
  if (program.empty()) {
    auto relative = resolveRelativeProgram(desktop, Path, workdir);
    if (!relative) return relative.error();
    program = relative.value();
  }
  if (!workdir.empty()) {
    // The directory may have gone since it was checked.
    if (auto present = checkPath(desktop, "chdir", workdir); !present) return present.error();
    program = programAgainstWorkdir(program, workdir);
  }
  ProcessLaunch launch;
  launch.program = program;
  launch.commandLine = buildCommandLine(Path, Flags.value_or(std::vector<std::string>{}));
  launch.workdir = workdir;
  launch.environment = childEnvironment(desktop.environment(), desktop.getenv("SYSTEMROOT"));
  return desktop.startProcess(launch);
}

void Startlet::postStartlet() {
  log->print("Post startlet");
  if (Procs) {
    log->print("Scanning for additional procs");
    auto fresh = BuildProcessMap(services_.desktop);
    if (!fresh) {
      processes.reset();
      services_.logs.error.print(concat("Error building process map: ", fresh.error().message));
      return;
    }
    processes = std::make_shared<const ProcessMap>(std::move(fresh.value()));
    const std::size_t before = pidActions.size();
    for (const std::string& name : *Procs) {
      auto [nodes, found] = processes->findByName(name);
      if (!found) continue;
      for (const ProcessMapNode* node : *nodes) {
        pidActions.push_back(ProcAction{ProcsAction, node->Proc.th32ProcessID});
      }
    }
    log->print(concat("Found ", pidActions.size() - before, " additional procs"));
  }
  for (const ProcAction& pida : pidActions) {
    const std::string& action = pida.Action.empty() ? Action : pida.Action;
    if (action == "hide") {
      hideWindows(pida);
    } else if (action == "click") {
      clickWindows(pida);
    } else if (action == "close") {
      closeWindows(pida);
    } else {
      log->print(concat(kGreen, "Nothing to do", kReset));
    }
  }
}

void Startlet::hideWindows(const ProcAction& pida) {
  actOnVisibleWindows(pida, "Hiding windows for process: ", " hidden, nothing to hide",
                      [this](WindowHandle window) { hideWindow(services_.desktop, window); });
}

void Startlet::closeWindows(const ProcAction& pida) {
  actOnVisibleWindows(pida, "Closing windows for process: ", " closed, nothing to close",
                      [this](WindowHandle window) { closeWindow(services_.desktop, window); });
}

void Startlet::actOnVisibleWindows(const ProcAction& pida, std::string_view heading,
                                   std::string_view invisibleNote,
                                   const std::function<void(WindowHandle)>& act) {
  Desktop& desktop = services_.desktop;
  log->print(concat(kGreen, heading, pida.PID, kReset));
  const auto windows = getProcessWindows(desktop, services_.logs.general, pida.PID);
  log->print(concat("Windows for process ", pida.PID, ": ", handleListText(windows)));
  for (WindowHandle window : windows) {
    if (isWindowVisible(desktop, window)) {
      act(window);
    } else {
      log->print(concat(kYellow, "Window ", window, invisibleNote, kReset));
    }
  }
}

void Startlet::clickWindows(const ProcAction& pida) {
  if (!ActionParams || ActionParams->size() < 2) {
    services_.logs.error.print(concat("Not enough action params for click: ", recordText()));
    return;
  }
  const auto x = parseInt64((*ActionParams)[0]);
  if (!x) {
    services_.logs.error.print(concat("Error converting x to int: ", x.error().message));
    return;
  }
  const auto y = parseInt64((*ActionParams)[1]);
  if (!y) {
    services_.logs.error.print(concat("Error converting y to int: ", y.error().message));
    return;
  }
  actOnVisibleWindows(pida, "Clicking windows for process: ", " hidden, nothing to click",
                      [&](WindowHandle window) {
                        clickWindow(services_.desktop, services_.logs.general, window, x.value(),
                                    y.value());
                      });
}

std::string Startlet::recordText() const {
  TextBuilder text;
  text << "&{" << entryValuesText(*this) << ' ' << addressText(log.get()) << ' '
       << addressText(processes.get()) << ' ' << addressText(wg) << " [";
  for (std::size_t i = 0; i < pidActions.size(); ++i) {
    if (i > 0) text << ' ';
    text << '{' << pidActions[i].Action << ' ' << pidActions[i].PID << '}';
  }
  text << "]}";
  return std::move(text).str();
}

}  // namespace startlets
