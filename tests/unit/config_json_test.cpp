// Tests of the configuration decoder: each table row is one decoding rule,
// with the input text and the record or the exact error it must give.
#include "startlets/config_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Expected records name only the fields that matter; GCC 12 would warn about
// every field left out of a designated initializer.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace startlets {

// Readable failure output. Internal linkage, so that other test files of the
// same binary may print the records their own way.
static void PrintTo(const OptionalList& list, std::ostream* out) {
  // An absent list and an empty one are different records, so they must print differently:
  // "absent" against "[]". Otherwise a failed presence check would show two equal texts.
  if (!list) {
    *out << "absent";
    return;
  }
  *out << "[";
  // PrintToString quotes and escapes each item, which keeps empty items and control characters
  // visible. Every item is followed by a space, so a and b print as ["a" "b" ].
  for (const std::string& item : *list) *out << ::testing::PrintToString(item) << " ";
  *out << "]";
}

// Calls the list printer above for Procs, Flags and ActionParams, so that one must stay declared
// first. Texts go through PrintToString to show their quotes and escapes, and Disabled prints as 1
// or 0 because the stream is not switched to boolalpha.
static void PrintTo(const Entry& entry, std::ostream* out) {
  *out << "{Name:" << ::testing::PrintToString(entry.Name)
       << " Path:" << ::testing::PrintToString(entry.Path) << " Disabled:" << entry.Disabled
       << " Procname:" << ::testing::PrintToString(entry.Procname) << " Procs:";
  PrintTo(entry.Procs, out);
  *out << " ProcsAction:" << ::testing::PrintToString(entry.ProcsAction) << " Flags:";
  PrintTo(entry.Flags, out);
  *out << " Workdir:" << ::testing::PrintToString(entry.Workdir)
       << " Action:" << ::testing::PrintToString(entry.Action) << " ActionParams:";
  PrintTo(entry.ActionParams, out);
  *out << " ActionDelay:" << entry.ActionDelay << "}";
}

// Keeps the two empty outcomes apart: no entry list prints {Entries:absent}, while a list without
// entries prints {Entries:[]}. The entries themselves go through the Entry printer, in list order
// and without a separator, since each brings its own braces.
static void PrintTo(const Startlets& config, std::ostream* out) {
  if (!config.Entries) {
    *out << "{Entries:absent}";
    return;
  }
  *out << "{Entries:[";
  for (const Entry& entry : *config.Entries) PrintTo(entry, out);
  *out << "]}";
}

namespace {

using namespace std::string_literals;
using List = std::vector<std::string>;

// The list is present in the result even when the vector is empty, so withEntries({}) differs from
// Startlets{}, whose Entries is absent. The tables rely on this to tell "entries":[] from a
// missing or null key.
Startlets withEntries(std::vector<Entry> entries) { return Startlets{std::move(entries)}; }

// Repeats open depth times, adds inner once, then repeats close as often: nested("[", "", "]", 2)
// gives [[]]. The depth counts repetitions, not JSON levels, so an open text with two brackets
// adds two levels per repetition, and brackets in inner add their own.
std::string nested(std::string_view open, std::string_view inner, std::string_view close,
                   int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// ---- Syntax errors: nothing is decoded ---------------------------------------

struct ErrorCase {
  std::string input;
  // Compared as a whole, so a change in the decoder's wording must be matched in the tables.
  std::string message;
};

// Shows a failing row by its JSON text. Without this overload GoogleTest would fall back to
// dumping the bytes of the struct. It stays in the namespace of ErrorCase, where
// argument-dependent lookup finds it.
void PrintTo(const ErrorCase& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.input);
}

class ConfigSyntaxError : public ::testing::TestWithParam<ErrorCase> {};

// One body serves every row of the syntax table. It checks the message in full, so the named
// character, the way it is written and the expected context are all fixed.
TEST_P(ConfigSyntaxError, NamesTheCharacterAndWhatWasExpected) {
  const Result<Startlets> result = decodeStartlets(GetParam().input);
  // ASSERT rather than EXPECT: it leaves the test when decoding succeeded, before error() is read
  // from a result that holds no error.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigTable, ConfigSyntaxError,
    ::testing::Values(
        // Early end, empty and blank texts.
        ErrorCase{"", "unexpected end of input"},
        ErrorCase{" \t\r\n ", "unexpected end of input"},
        ErrorCase{"[", "unexpected end of input"},
        ErrorCase{R"({"entries":[{"name":"x")", "unexpected end of input"},
        ErrorCase{R"({"a")", "unexpected end of input"},
        ErrorCase{R"({"a":)", "unexpected end of input"},
        ErrorCase{R"(["abc)", "unexpected end of input"},
        ErrorCase{R"(["\u12)", "unexpected end of input"},
        ErrorCase{"-", "unexpected end of input"},
        ErrorCase{"1.", "unexpected end of input"},
        ErrorCase{"1e+", "unexpected end of input"},
        ErrorCase{"tru", "unexpected end of input"},
        // Byte-order mark, trailing commas, stray text after the value.
        ErrorCase{"\xEF\xBB\xBF{}",
                  R"(invalid character '\ufeff' looking for beginning of value)"},
        ErrorCase{"[1,]", "invalid character ']' looking for beginning of value"},
        ErrorCase{R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
        ErrorCase{"[1,,2]", "invalid character ',' looking for beginning of value"},
        ErrorCase{"{} x", "invalid character 'x' after top-level value"},
        ErrorCase{"{}{}", "invalid character '{' after top-level value"},
        ErrorCase{"{}\f", R"(invalid character '\x0c' after top-level value)"},
        ErrorCase{"{}\0"s, R"(invalid character '\x00' after top-level value)"},
        ErrorCase{"{} // note", "invalid character '/' after top-level value"},
        ErrorCase{"01", "invalid character '1' after top-level value"},
        // Object and array punctuation.
        ErrorCase{R"({"a" 1})", "invalid character '1' after object key"},
        ErrorCase{R"({"a"})", "invalid character '}' after object key"},
        ErrorCase{R"({"a":1 "b":2})", R"(invalid character '"' after object key:value pair)"},
        ErrorCase{R"({"a":1])", "invalid character ']' after object key:value pair"},
        ErrorCase{"[1 2]", "invalid character '2' after array element"},
        ErrorCase{"[1}", "invalid character '}' after array element"},
        ErrorCase{"{1:2}", "invalid character '1' looking for beginning of object key string"},
        ErrorCase{"{'a':1}",
                  R"(invalid character '\'' looking for beginning of object key string)"},
        // Strings: raw control characters and escapes.
        ErrorCase{"[\"a\tb\"]", R"(invalid character '\t' in string literal)"},
        ErrorCase{"[\"a\nb\"]", R"(invalid character '\n' in string literal)"},
        ErrorCase{"[\"\x01\"]", R"(invalid character '\x01' in string literal)"},
        ErrorCase{R"(["C:\Program"])", "invalid character 'P' in string escape code"},
        ErrorCase{R"(["\'"])", R"(invalid character '\'' in string escape code)"},
        ErrorCase{R"(["\x41"])", "invalid character 'x' in string escape code"},
        ErrorCase{R"(["\u12G4"])", R"(invalid character 'G' in \u hexadecimal character escape)"},
        ErrorCase{R"(["\u12"])", R"(invalid character '"' in \u hexadecimal character escape)"},
        // Numbers.
        ErrorCase{"-x", "invalid character 'x' in numeric literal"},
        ErrorCase{"[-]", "invalid character ']' in numeric literal"},
        ErrorCase{"1.e5", "invalid character 'e' after decimal point in numeric literal"},
        ErrorCase{"1ex", "invalid character 'x' in exponent of numeric literal"},
        ErrorCase{"1e+x", "invalid character 'x' in exponent of numeric literal"},
        ErrorCase{"[+1]", "invalid character '+' looking for beginning of value"},
        ErrorCase{"[.5]", "invalid character '.' looking for beginning of value"},
        ErrorCase{"NaN", "invalid character 'N' looking for beginning of value"},
        // Literals.
        ErrorCase{"trux", "invalid character 'x' in literal true (expecting 'e')"},
        ErrorCase{"tRue", "invalid character 'R' in literal true (expecting 'r')"},
        ErrorCase{"falze", "invalid character 'z' in literal false (expecting 's')"},
        ErrorCase{"nul1", "invalid character '1' in literal null (expecting 'l')"},
        ErrorCase{"True", "invalid character 'T' looking for beginning of value"},
        // How characters are named.
        ErrorCase{"[\\]", R"(invalid character '\\' looking for beginning of value)"},
        ErrorCase{"[\x7f]", R"(invalid character '\x7f' looking for beginning of value)"},
        ErrorCase{"[\xC3\xA9]", R"(invalid character '\u00e9' looking for beginning of value)"},
        ErrorCase{"[\xF0\x9F\x98\x80]",
                  R"(invalid character '\U0001f600' looking for beginning of value)"},
        ErrorCase{"[\xFF]", R"(invalid character '\xff' looking for beginning of value)"},
        ErrorCase{"[\xC3]", R"(invalid character '\xc3' looking for beginning of value)"},
        ErrorCase{"[\xED\xA0\x80]", R"(invalid character '\xed' looking for beginning of value)"},
        // A syntax error anywhere beats a type error before it.
        ErrorCase{R"({"entries":5, x})",
                  "invalid character 'x' looking for beginning of object key string"}));

// ---- Nesting: 10000 levels are valid, 10001 are not ---------------------------

TEST(ConfigNesting, ArraysUpToTheLimitAreValid) {
  // The text is valid, so the top-level array gets as far as the type check.
  const Result<Startlets> result = decodeStartlets(nested("[", "", "]", 10000));
  ASSERT_FALSE(result.ok());
  // The type message proves that the depth check let all 10000 levels through: a depth error would
  // have been reported in its place.
  EXPECT_EQ(result.error().message, "cannot decode array into the configuration of type object");
}

TEST(ConfigNesting, ObjectsUpToTheLimitAreValid) {
  const Result<Startlets> result = decodeStartlets(nested(R"({"a":)", "null", "}", 10000));
  // The message is streamed only when the assertion fails, so error() is not touched on a good
  // result.
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The key "a" is unknown at the top level, so its whole value is skipped and Entries stays
  // absent.
  EXPECT_EQ(result.value(), Startlets{});
}

TEST(ConfigNesting, OneLevelMoreIsASyntaxError) {
  const Result<Startlets> arrays = decodeStartlets(nested("[", "", "]", 10001));
  ASSERT_FALSE(arrays.ok());
  // The message names the opening bracket that goes one level too deep, here the innermost of the
  // 10001.
  EXPECT_EQ(arrays.error().message,
            "invalid character '[' exceeding the maximum nesting depth of 10000");
  // The same limit for objects. The innermost value is null, which adds no level, so the 10001
  // braces alone go past it.
  const Result<Startlets> objects = decodeStartlets(nested(R"({"a":)", "null", "}", 10001));
  ASSERT_FALSE(objects.ok());
  EXPECT_EQ(objects.error().message,
            "invalid character '{' exceeding the maximum nesting depth of 10000");
  // Only the depth counts, not the kind: one object around 10000 arrays.
  const Result<Startlets> mixed = decodeStartlets("{\"x\":" + nested("[", "", "]", 10000) + "}");
  // The object takes the first level, which makes the last of the 10000 array brackets number
  // 10001. That is why '[' is named and not '{'.
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(mixed.error().message,
            "invalid character '[' exceeding the maximum nesting depth of 10000");
}

TEST(ConfigNesting, DeepValueUnderAnUnknownKeyIsSkipped) {
  // 9999 levels under the key, 10000 with the configuration object.
  const std::string deep = nested(R"([{"k":)", "[1]", "}]", 4999);
  // Each repetition of [{"k": opens two levels, so 4999 of them give 9998, the inner [1] makes
  // 9999 and the configuration object 10000. The entries key comes after the deep value to show
  // that decoding resumes at the right place once it is skipped.
  const Result<Startlets> result =
      decodeStartlets(R"({"comment":)" + deep + R"(,"entries":[{"name":"n"}]})");
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Equality of the whole record shows that nothing from the skipped value leaked into the
  // entries.
  EXPECT_EQ(result.value(), withEntries({Entry{.Name = "n"}}));
}

TEST(ConfigNesting, DeepValueInAWronglyTypedFieldIsSkipped) {
  // Configuration, entry list, entry and flag list make 4 levels: 10000 in all.
  const Result<Startlets> field = decodeStartlets(R"({"entries":[{"flags":[)" +
                                                  nested("[", "", "]", 9996) + R"(],"name":5}]})");
  // The deep array stands where a flag text is expected, so it is a type error and not a depth
  // error. The text after it must still be read, and the number given for name is a second type
  // error that must not replace the first.
  ASSERT_FALSE(field.ok());
  EXPECT_EQ(field.error().message,
            "cannot decode array into field entries.flags of type string");
  // Here the deep array stands in the place of an entry. The configuration object and the entry
  // list are two levels, and 9998 more make exactly 10000.
  const Result<Startlets> entry =
      decodeStartlets(R"({"entries":[)" + nested("[", "", "]", 9998) + "]}");
  ASSERT_FALSE(entry.ok());
  // The path is just "entries", without an index: an item of the wrong kind is reported under the
  // key of its list, with the type of an item.
  EXPECT_EQ(entry.error().message, "cannot decode array into field entries of type entry");
}

// ---- Decoded records ---------------------------------------------------------

struct RecordCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of letters,
  // digits or underscores, as GoogleTest demands of parameter names.
  std::string name;
  std::string input;
  // Fields not named in the initializer keep their defaults and are compared as well, so a row
  // also checks that the decoder left them alone.
  Startlets expected;
};

// Prints the input alone. If the records differ, EXPECT_EQ prints both of them through the
// Startlets printer above.
void PrintTo(const RecordCase& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.input);
}

class ConfigRecord : public ::testing::TestWithParam<RecordCase> {};

// Checks successful decoding: the result must equal the expected record in full, including whether
// each list is present or absent.
TEST_P(ConfigRecord, DecodesToTheExpectedRecord) {
  const Result<Startlets> result = decodeStartlets(GetParam().input);
  // Ends the test with the decoder's own message when the input is refused, so that value() is not
  // read from a failed result.
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), GetParam().expected);
}

// A repeated key decodes over what is already there. Flags ["a","b","c"] followed by ["x",null]
// give x, b: the null keeps the old item at its place, and the list is cut to the new length.
// Items cut off are gone for good, so ["a","b"], ["x"], [null,null] give x and an empty text. Null
// leaves a scalar as it was but makes a list absent. In the Kelvin sign row the literal is split
// before "dir", because the d would otherwise be read as another digit of the \xAA escape.
INSTANTIATE_TEST_SUITE_P(
    ConfigTable, ConfigRecord,
    ::testing::Values(
        // Empty configurations and list presence.
        RecordCase{"Null", " null ", Startlets{}},
        RecordCase{"EmptyObject", "{}", Startlets{}},
        RecordCase{"NullEntries", R"({"entries":null})", Startlets{}},
        RecordCase{"EmptyEntries", R"({"entries":[]})", withEntries({})},
        RecordCase{"EmptyListIsPresent", R"({"entries":[{"procs":[]}]})",
                   withEntries({Entry{.Procs = List{}}})},
        RecordCase{"MissingListIsAbsent", R"({"entries":[{"procsaction":"hide"}]})",
                   withEntries({Entry{.ProcsAction = "hide"}})},
        RecordCase{"AllFields",
                   R"({"entries":[{"name":"Editor","path":"C:/Tools/editor.exe","disabled":true,
                      "procname":"editor.exe","procs":["tray.exe"],"procsaction":"hide",
                      "flags":["-a","b c"],"workdir":"C:\\Work","action":"click",
                      "actionparams":["200","15"],"actiondelay":3000}]})",
                   withEntries({Entry{.Name = "Editor", .Path = "C:/Tools/editor.exe",
                                      .Disabled = true, .Procname = "editor.exe",
                                      .Procs = List{"tray.exe"}, .ProcsAction = "hide",
                                      .Flags = List{"-a", "b c"}, .Workdir = "C:\\Work",
                                      .Action = "click", .ActionParams = List{"200", "15"},
                                      .ActionDelay = 3000}})},
        RecordCase{"EntriesInFileOrder", R"({"entries":[{"name":"a"},{"name":"b"},{}]})",
                   withEntries({Entry{.Name = "a"}, Entry{.Name = "b"}, Entry{}})},
        // Key matching.
        RecordCase{"KeysIgnoreAsciiCase",
                   R"({"Entries":[{"NAME":"n","Path":"p","ACTIONDELAY":7,"ProcsAction":"a"}]})",
                   withEntries({Entry{.Name = "n", .Path = "p", .ProcsAction = "a",
                                      .ActionDelay = 7}})},
        RecordCase{"KelvinSignAndLongSFold",
                   "{\"entries\":[{\"wor\xE2\x84\xAA" "dir\":\"w\",\"proc\xC5\xBF\":[],"
                   "\"PROC\\u017FACTION\":\"x\",\"wor\\u212adir\":\"w2\"}]}",
                   withEntries({Entry{.Procs = List{}, .ProcsAction = "x", .Workdir = "w2"}})},
        RecordCase{"EscapedKeysMatch", R"({"\u0065ntries":[{"n\u0041me":"n"}]})",
                   withEntries({Entry{.Name = "n"}})},
        RecordCase{"NearMissKeysAreSkipped",
                   // Underscore, dotless and dotted capital I, trailing NUL, other scripts.
                   "{\"entries\":[{\"action_delay\":1,\"d\\u0131sabled\":true,"
                   "\"D\\u0130SABLED\":true,\"name\\u0000\":\"x\",\"n\xC3\xA1me\":\"y\"}]}",
                   withEntries({Entry{}})},
        RecordCase{"UnknownKeysSkippedWhateverTheirValue",
                   R"({"comment":"x","version":1.5e3,"extra":{"entries":[{"name":"no"}]},
                      "entries":[{"note":[null,true,{"a":[]}],"name":"yes","x":false}],
                      "last":null})",
                   withEntries({Entry{.Name = "yes"}})},
        // Repeated keys: scalars.
        RecordCase{"RepeatedScalarLaterWins",
                   R"({"entries":[{"name":"a","disabled":true,"actiondelay":5,
                      "name":"b","disabled":false,"actiondelay":-6}]})",
                   withEntries({Entry{.Name = "b", .ActionDelay = -6}})},
        RecordCase{"RepeatedScalarNullKeepsEarlier",
                   R"({"entries":[{"name":"a","disabled":true,"actiondelay":5,
                      "name":null,"disabled":null,"actiondelay":null}]})",
                   withEntries({Entry{.Name = "a", .Disabled = true, .ActionDelay = 5}})},
        RecordCase{"RepeatedKeyMatchedByFolding", R"({"entries":[{"name":"a","NAME":"b"}]})",
                   withEntries({Entry{.Name = "b"}})},
        // Repeated keys: lists decode over lists.
        RecordCase{"LaterListDecodedOverEarlierAndCut",
                   R"({"entries":[{"flags":["a","b","c"],"flags":["x",null]}]})",
                   withEntries({Entry{.Flags = List{"x", "b"}}})},
        RecordCase{"NullItemBeyondEarlierLengthIsEmpty",
                   R"({"entries":[{"flags":["a"],"flags":[null,null,"z"]}]})",
                   withEntries({Entry{.Flags = List{"a", "", "z"}}})},
        RecordCase{"ShrinkThenGrowGivesFreshItems",
                   R"({"entries":[{"flags":["a","b"],"flags":["x"],"flags":[null,null]}]})",
                   withEntries({Entry{.Flags = List{"x", ""}}})},
        RecordCase{"LaterEmptyListEmpties", R"({"entries":[{"procs":["a"],"procs":[]}]})",
                   withEntries({Entry{.Procs = List{}}})},
        RecordCase{"LaterNullListMakesAbsent", R"({"entries":[{"procs":["a"],"procs":null}]})",
                   withEntries({Entry{}})},
        RecordCase{"ListAfterNullStartsFresh",
                   R"({"entries":[{"procs":["a","b"],"procs":null,"procs":[null]}]})",
                   withEntries({Entry{.Procs = List{""}}})},
        RecordCase{"RepeatedEntriesMergeByPlace",
                   R"({"entries":[{"name":"a","path":"p","flags":["f","g"]},{"name":"b"}],
                      "entries":[{"name":"c","flags":[null]},null,null,{"path":"q"}]})",
                   withEntries({Entry{.Name = "c", .Path = "p", .Flags = List{"f"}},
                                Entry{.Name = "b"}, Entry{}, Entry{.Path = "q"}})},
        RecordCase{"RepeatedEntriesCut",
                   R"({"entries":[{"name":"a"},{"name":"b"}],"ENTRIES":[{"disabled":true}]})",
                   withEntries({Entry{.Name = "a", .Disabled = true}})},
        RecordCase{"NullEntriesThenEntries",
                   R"({"entries":[{"name":"a"}],"entries":null,"entries":[{}]})",
                   withEntries({Entry{}})},
        // Null inside lists.
        RecordCase{"NullEntryIsAllEmpty", R"({"entries":[null,{"name":"b"}]})",
                   withEntries({Entry{}, Entry{.Name = "b"}})},
        RecordCase{"NullTextItemIsEmpty", R"({"entries":[{"actionparams":["1",null]}]})",
                   withEntries({Entry{.ActionParams = List{"1", ""}}})},
        // ActionDelay range.
        RecordCase{"ActionDelayMinusZero", R"({"entries":[{"actiondelay":-0}]})",
                   withEntries({Entry{.ActionDelay = 0}})},
        RecordCase{"ActionDelayInt64Max",
                   R"({"entries":[{"actiondelay":9223372036854775807}]})",
                   withEntries({Entry{.ActionDelay = INT64_MAX}})},
        RecordCase{"ActionDelayInt64Min",
                   R"({"entries":[{"actiondelay":-9223372036854775808}]})",
                   withEntries({Entry{.ActionDelay = INT64_MIN}})},
        // Whitespace between every token.
        RecordCase{"WhitespaceEverywhere",
                   " \r\n\t{ \"entries\" :\n[ { \"name\" : \"a\" , \"flags\" : [ ] } ] }\r\n ",
                   withEntries({Entry{.Name = "a", .Flags = List{}}})}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// ---- Type errors -------------------------------------------------------------

class ConfigTypeError : public ::testing::TestWithParam<ErrorCase> {};

// These inputs are valid JSON whose values have the wrong kind. The message must name the kind
// found, the path of the field and the type wanted.
TEST_P(ConfigTypeError, NamesKindPathAndType) {
  const Result<Startlets> result = decodeStartlets(GetParam().input);
  // Even one badly typed field makes the whole load fail, so no partly filled configuration is
  // returned as a success.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, GetParam().message);
}

// A wrong value for a list as a whole asks for "list of strings", a wrong item inside it for
// "string", both under the same path. A number's literal is quoted only where a number was
// acceptable but does not fit: 1.5 for actiondelay is quoted, 5 for name is not. The form counts
// and not just the value, so 1.0 and -0.0 are refused although -0 is accepted in the record table.
// The limits are exact: 9223372036854775807 passes there, and one more fails here.
INSTANTIATE_TEST_SUITE_P(
    ConfigTable, ConfigTypeError,
    ::testing::Values(
        // The top-level value.
        ErrorCase{"[]", "cannot decode array into the configuration of type object"},
        ErrorCase{"12", "cannot decode number into the configuration of type object"},
        ErrorCase{R"("x")", "cannot decode string into the configuration of type object"},
        ErrorCase{"false", "cannot decode bool into the configuration of type object"},
        // The entry list and its items.
        ErrorCase{R"({"entries":{}})",
                  "cannot decode object into field entries of type list of entries"},
        ErrorCase{R"({"entries":"x"})",
                  "cannot decode string into field entries of type list of entries"},
        ErrorCase{R"({"entries":[5]})", "cannot decode number into field entries of type entry"},
        ErrorCase{R"({"entries":[true]})", "cannot decode bool into field entries of type entry"},
        ErrorCase{R"({"entries":[[]]})", "cannot decode array into field entries of type entry"},
        // Entry fields; the path uses the fields' own keys whatever case the file used.
        ErrorCase{R"({"ENTRIES":[{"ActionDelay":"500"}]})",
                  "cannot decode string into field entries.actiondelay of type int64"},
        ErrorCase{R"({"entries":[{"actiondelay":true}]})",
                  "cannot decode bool into field entries.actiondelay of type int64"},
        ErrorCase{R"({"entries":[{"Name":5}]})",
                  "cannot decode number into field entries.name of type string"},
        ErrorCase{R"({"entries":[{"workdir":{}}]})",
                  "cannot decode object into field entries.workdir of type string"},
        ErrorCase{R"({"entries":[{"disabled":"true"}]})",
                  "cannot decode string into field entries.disabled of type bool"},
        ErrorCase{R"({"entries":[{"disabled":0}]})",
                  "cannot decode number into field entries.disabled of type bool"},
        ErrorCase{R"({"entries":[{"procs":"tray.exe"}]})",
                  "cannot decode string into field entries.procs of type list of strings"},
        ErrorCase{R"({"entries":[{"flags":{}}]})",
                  "cannot decode object into field entries.flags of type list of strings"},
        ErrorCase{R"({"entries":[{"actionparams":[200,15]}]})",
                  "cannot decode number into field entries.actionparams of type string"},
        ErrorCase{R"({"entries":[{"procs":[["a"]]}]})",
                  "cannot decode array into field entries.procs of type string"},
        // Numbers that do not fit the 64-bit integer name their literal.
        ErrorCase{R"({"entries":[{"actiondelay":1.5}]})",
                  "cannot decode number 1.5 into field entries.actiondelay of type int64"},
        ErrorCase{R"({"entries":[{"actiondelay":1.0}]})",
                  "cannot decode number 1.0 into field entries.actiondelay of type int64"},
        ErrorCase{R"({"entries":[{"actiondelay":1e3}]})",
                  "cannot decode number 1e3 into field entries.actiondelay of type int64"},
        ErrorCase{R"({"entries":[{"actiondelay":-0.0}]})",
                  "cannot decode number -0.0 into field entries.actiondelay of type int64"},
        ErrorCase{R"({"entries":[{"actiondelay":9223372036854775808}]})",
                  "cannot decode number 9223372036854775808 into field entries.actiondelay "
                  "of type int64"},
        ErrorCase{R"({"entries":[{"actiondelay":-9223372036854775809}]})",
                  "cannot decode number -9223372036854775809 into field entries.actiondelay "
                  "of type int64"},
        ErrorCase{R"({"entries":[{"actiondelay":99999999999999999999}]})",
                  "cannot decode number 99999999999999999999 into field entries.actiondelay "
                  "of type int64"},
        // The first type error in document order wins, and decoding goes on
        // past it: later valid values do not rescue the load.
        ErrorCase{R"({"entries":[{"name":1,"actiondelay":"x"}]})",
                  "cannot decode number into field entries.name of type string"},
        ErrorCase{R"({"entries":[{"flags":"x"},{"name":5}],"entries":3})",
                  "cannot decode string into field entries.flags of type list of strings"},
        ErrorCase{R"({"entries":[{"name":5,"name":"ok"}]})",
                  "cannot decode number into field entries.name of type string"},
        ErrorCase{R"({"entries":[{"name":"ok"}],"entries":[{},7]})",
                  "cannot decode number into field entries of type entry"}));

// ---- Strings -------------------------------------------------------------------

struct TextCase {
  std::string literal;  // a JSON string literal, quotes included
  std::string text;     // the bytes it must decode to
};

// Prints the JSON literal instead of the decoded text, since the literal identifies the row.
void PrintTo(const TextCase& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.literal);
}

class ConfigText : public ::testing::TestWithParam<TextCase> {};

// Sends each literal through the name field of a single entry, so strings are tested by way of the
// public decoder. Malformed text inside a string is not an error: the load succeeds and the bad
// parts are replaced.
TEST_P(ConfigText, DecodesToWellFormedUtf8) {
  const Result<Startlets> result =
      decodeStartlets(R"({"entries":[{"name":)" + GetParam().literal + "}]}");
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Guards the front() below, which is undefined on an empty list, and the access through Entries
  // when it is absent.
  ASSERT_TRUE(result.value().Entries && result.value().Entries->size() == 1);
  EXPECT_EQ(result.value().Entries->front().Name, GetParam().text);
}

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    ConfigTable, ConfigText,
    ::testing::Values(
        // Escapes.
        TextCase{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        TextCase{R"("C:\\Program Files\\x")", "C:\\Program Files\\x"},
        TextCase{R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        TextCase{R"("a\u0000b")", "a\0b"s},
        // Surrogate escapes.
        TextCase{R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        TextCase{R"("\ud83d")", kReplacement},
        TextCase{R"("\ude00")", kReplacement},
        TextCase{R"("\ud83dx")", kReplacement + "x"},
        TextCase{R"("\ud83d\u0041")", kReplacement + "A"},
        TextCase{R"("\ud83d\ud83d\ude00")", kReplacement + "\xF0\x9F\x98\x80"},
        TextCase{R"("\ude00\ud83d")", kReplacement + kReplacement},
        // Raw UTF-8: well-formed text is kept, each stray byte becomes U+FFFD.
        TextCase{"\"\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\"", "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        TextCase{"\"a\xFF" "b\"", "a" + kReplacement + "b"},
        TextCase{"\"\x80\"", kReplacement},
        TextCase{"\"\xE2\x82x\"", kReplacement + kReplacement + "x"},
        TextCase{"\"\xED\xA0\x80\"", kReplacement + kReplacement + kReplacement},
        TextCase{"\"\xC0\x80\"", kReplacement + kReplacement},
        TextCase{"\"\xE0\x80\xAF\"", kReplacement + kReplacement + kReplacement},
        TextCase{"\"\xF4\x90\x80\x80\"", kReplacement + kReplacement + kReplacement + kReplacement},
        TextCase{"\"\xF0\x9F\x98\"", kReplacement + kReplacement + kReplacement},
        TextCase{"\"\xC3\\n\"", kReplacement + "\n"},
        // Nothing is trimmed or normalised.
        TextCase{"\"  a  b \"", "  a  b "},
        TextCase{"\"e\\u0301\xEF\xBB\xBF\"", "e\xCC\x81\xEF\xBB\xBF"},
        TextCase{R"("")", ""}));

}  // namespace
}  // namespace startlets
