/*
 * Words the one notice a finished run may get. The setting is parsed from text beforehand; after
 * the run, its report and the error count go through a chain of checks, and the first that applies
 * supplies the title or ends without a notice.
 */
#include "startlets/run/run_notice.hpp"

#include "startlets/text/format.hpp"

namespace startlets {

Result<NotifyWhen> parseNotifyWhen(std::string_view text) {
  std::string folded;
  // Folds only A to Z, by hand, so that the result does not depend on the locale: "Errors" matches
  // "errors".
  for (const char c : text) {
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (folded == "errors") return NotifyWhen::errors;
  if (folded == "always") return NotifyWhen::always;
  if (folded == "never") return NotifyWhen::never;
  return Error{
      concat("\"", visibleControls(text), "\" is not one of \"errors\", \"always\" and \"never\"")};
}

std::optional<Notice> runNotice(NotifyWhen when, const RunReport& run,
                                const ErrorTally::Count& errors) {
  if (when == NotifyWhen::never) return std::nullopt;
  const std::string firstError = shortenedText(errors.first, kNoticeTextBytes);
  if (!run.reachedRunners) return Notice{"startlets: the configuration was not run", firstError};
  if (errors.lines > 0) {
    // Errors that belong to no entry are counted by line, since "0 of 7 entries had errors" would
    // mislead.
    if (errors.entries.empty()) {
      return Notice{
          concat("startlets: the run had ", errors.lines, errors.lines == 1 ? " error" : " errors"),
          firstError};
    }
    return Notice{concat("startlets: ", errors.entries.size(), " of ", run.entriesRun,
                         run.entriesRun == 1 ? " entry" : " entries", " had errors"),
                  firstError};
  }
  if (run.status != 0) {
    // No error line, yet not a clean run: main.log lost lines.
    return Notice{"startlets: main.log is missing lines",
                  shortenedText(run.summaryLine, kNoticeTextBytes)};
  }
  if (when != NotifyWhen::always) return std::nullopt;
  return Notice{concat("startlets: ", run.entriesRun, run.entriesRun == 1 ? " entry" : " entries",
                       ", no errors"),
                shortenedText(run.summaryLine, kNoticeTextBytes)};
}

std::string shortenedText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  constexpr std::string_view kEllipsis = "...";
  // With 200 bytes allowed the cut falls at 197, which leaves room for the dots. text[end] is the
  // first byte dropped, so a continuation byte there means that the cut would split a character.
  std::size_t end = maxBytes > kEllipsis.size() ? maxBytes - kEllipsis.size() : 0;
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return concat(text.substr(0, end), kEllipsis);
}

}  // namespace startlets
