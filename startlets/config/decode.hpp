// Decoding of the configuration file's JSON text into the Startlets record.
#pragma once

#include <string_view>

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

}  // namespace startlets
