// The notice that tells the user how a run went, where nobody reads the
// console: its title and text, and when one is due ("notify").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "startlets/log/error_tally.hpp"
#include "startlets/result.hpp"

namespace startlets {

// When a run shows a notice: "errors" (the default), "always" or "never".
enum class NotifyWhen : std::uint8_t { errors, always, never };

// The value of "notify" (letter case ignored); the error names the choices.
Result<NotifyWhen> parseNotifyWhen(std::string_view text);

struct Notice {
  std::string title;
  std::string text;
};

// How a run went, for its notice.
struct RunReport {
  int status = 0;               // the exit status of the run
  bool reachedRunners = false;  // the configuration was read and checked, and runners ran
  int entriesRun = 0;           // entries that ran (not disabled, for this computer)
  std::string summaryLine;      // the run's last line ("Finished in ...")
};

// The notice after a run, or nullopt when none is due: with errors
// "startlets: 2 of 7 entries had errors" and the first error's text; a run
// that stopped before its runners, "startlets: the configuration was not
// run"; with "always", a run without errors "startlets: 7 entries, no
// errors" and the run's last line.
std::optional<Notice> runNotice(NotifyWhen when, const RunReport& run,
                                const ErrorTally::Count& errors);

// `text` cut to at most `maxBytes` bytes of UTF-8 at a character's
// boundary, ending in "..." when it was cut.
std::string shortenedText(std::string_view text, std::size_t maxBytes);

// The most a notice's text may hold: the system shows 255 characters.
inline constexpr std::size_t kNoticeTextBytes = 200;

}  // namespace startlets
