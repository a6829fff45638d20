// Decoding of the configuration file's JSON text into the Startlets record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/result.hpp"
#include "startlets/config/records.hpp"

namespace startlets {

// Validates `text` as JSON, then decodes it into a fresh Startlets record.
//
// A syntax error fails at once with nothing decoded. Otherwise the whole text
// is decoded: keys select fields ignoring case, unknown keys are skipped, a
// repeated key is decoded again over the earlier value, and null leaves a
// scalar as it was and makes a list absent. A value of the wrong kind is left
// out; the first such type error in document order fails the load once the
// text has been decoded. Every error message ends with the place it names,
// " at line L, column C": the offending character of a syntax error, the
// end of the text for "unexpected end of input", the start of the offending
// value for a type error. Safe for any input, nesting included: only the
// record's own shape is decoded recursively.
Result<Startlets> decodeStartlets(std::string_view text);

// A member key that names nothing the program reads: not a field, not
// "comment" and not a key starting with "_" (those are free for the user's
// notes), and at the top level not "$schema".
struct UnknownKey {
  std::string key;                    // decoded, as written
  std::optional<std::size_t> entry;   // the entry's position; nullopt: top level
  std::string place;                  // " at line L, column C"
  std::optional<std::size_t> layout;  // its position in the entry's "layouts"; nullopt: none
};

// decodeStartlets that also lists the unknown keys, in document order.
Result<Startlets> decodeStartlets(std::string_view text, std::vector<UnknownKey>& unknownKeys);

// The known key that `key` most likely misspells (at most two letters
// wrong, missing, extra or swapped, without regard to case), or nullopt.
// `scope` chooses the keys of the file's top level, of an entry or of a
// layout.
enum class KeyScope : std::uint8_t { topLevel, entry, layout };
std::optional<std::string_view> likelyKey(std::string_view key, KeyScope scope);

}  // namespace startlets
