// Tests of the configuration decoder: each table row is one decoding rule,
// with the input text and the record or the exact error it must give.
#include "startlets/config/decode.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Expected records name only the fields that matter; GCC 12 would warn about
// every field left out of a designated initializer.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace startlets {

// Readable failure output. Internal linkage, so that other test files of the
// same binary may print the records their own way.
static void PrintTo(const OptionalList& list, std::ostream* out) {
  // An absent list and an empty one are different records to the decoder, so they print
  // differently: absent against []. A failed comparison of the two would otherwise show the same
  // text on both sides.
  if (!list) {
    *out << "absent";
    return;
  }
  *out << "[";
  // PrintToString puts quotes around an item and escapes it, so an empty string or a blank stays
  // visible. A list of "a" and "" prints as ["a" "" ].
  for (const std::string& item : *list) *out << ::testing::PrintToString(item) << " ";
  *out << "]";
}

// Both overloads for the optional kinds win over the template below, since a plain function is
// preferred to a template when both match exactly. They must be declared before PrintTo for Entry,
// whose lambda calls them by name.
static void PrintFieldValue(const OptionalList& list, std::ostream* out) { PrintTo(list, out); }
static void PrintFieldValue(const OptionalLayouts& layouts, std::ostream* out) {
  *out << (layouts ? layoutsText(layouts) : "absent");
}
// Takes the remaining field kinds, strings, bools and integers, and leaves their form to
// GoogleTest, which quotes strings.
template <class T>
static void PrintFieldValue(const T& value, std::ostream* out) {
  *out << ::testing::PrintToString(value);
}

// GoogleTest finds this function by argument-dependent lookup when a comparison of entries fails.
// It walks kEntryFields instead of naming members, so a field added to that table is printed with
// no change here, provided PrintFieldValue accepts its type.
static void PrintTo(const Entry& entry, std::ostream* out) {
  char separator = '{';
  for (const EntryField& field : kEntryFields) {
    *out << separator << field.name << ':';
    // field.member is a variant of member pointers. The visit hands the lambda the pointer with
    // its real type, so the matching PrintFieldValue overload is chosen at compile time for that
    // kind of field.
    std::visit([&](auto member) { PrintFieldValue(entry.*member, out); }, field.member);
    separator = ' ';
  }
  *out << '}';
}

// The optional top-level values are printed when present, each in braces of its own before the
// entries. A record with Settle 0 and no entry list reads {Settle:0}{Entries:absent}, which keeps
// a present zero apart from an absent value.
static void PrintTo(const Startlets& config, std::ostream* out) {
  if (config.Settle) *out << "{Settle:" << *config.Settle << "}";
  if (config.Hotkey) *out << "{Hotkey:" << ::testing::PrintToString(*config.Hotkey) << "}";
  if (config.Notify) *out << "{Notify:" << ::testing::PrintToString(*config.Notify) << "}";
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

// The braces initialise the first member of Startlets, so this relies on Entries standing first
// there. The other members keep their defaults, which makes the result usable for comparing whole
// records.
Startlets withEntries(std::vector<Entry> entries) { return Startlets{std::move(entries)}; }

// Repeats the opening text depth times, then the inner text once, then the closing text depth
// times: `{"a":`, null and } with depth 2 give {"a":{"a":null}}. The depth counts repetitions and
// not JSON levels, so an opening text with two brackets, such as `[{"k":`, adds two levels per
// repetition.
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
  // A std::string and not a C string, because some rows contain NUL bytes. Those rows need the s
  // suffix on their literal, or the text would end at the first NUL.
  std::string input;
  // Compared in full, place included, so a change of wording in the decoder shows up in these
  // tables.
  std::string message;
};

// Shows the input of the row in test output, quoted and escaped. Without it GoogleTest would fall
// back to dumping the bytes of the struct, which says nothing about the row.
void PrintTo(const ErrorCase& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.input);
}

// Three suites share ErrorCase as their parameter but have fixtures of their own, because an
// instantiation is bound to a fixture: this is what keeps the rows of one table out of the tests
// of another.
class ConfigSyntaxError : public ::testing::TestWithParam<ErrorCase> {};

// The ASSERT ends the test when the text is wrongly accepted, so error() is not read from a
// successful result. The comparison after it covers the offending character, the state the parser
// was in and the place.
TEST_P(ConfigSyntaxError, NamesTheCharacterAndWhatWasExpected) {
  const Result<Startlets> result = decodeStartlets(GetParam().input);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, GetParam().message);
}

const ErrorCase kSyntaxErrorRows[] = {
    // Early end, empty and blank texts.
    {"", "unexpected end of input at line 1, column 1"},
    {" \t\r\n ", "unexpected end of input at line 2, column 2"},
    {"[", "unexpected end of input at line 1, column 2"},
    {R"({"entries":[{"name":"x")", "unexpected end of input at line 1, column 24"},
    {R"({"a")", "unexpected end of input at line 1, column 5"},
    {R"({"a":)", "unexpected end of input at line 1, column 6"},
    {R"(["abc)", "unexpected end of input at line 1, column 6"},
    {R"(["\u12)", "unexpected end of input at line 1, column 7"},
    {"-", "unexpected end of input at line 1, column 2"},
    {"1.", "unexpected end of input at line 1, column 3"},
    {"1e+", "unexpected end of input at line 1, column 4"},
    {"tru", "unexpected end of input at line 1, column 4"},
    // Byte-order mark, trailing commas, stray text after the value.
    {"\xEF\xBB\xBF{}",
     R"(invalid character '\ufeff' looking for beginning of value at line 1, column 1)"},
    {"[1,]", "invalid character ']' looking for beginning of value at line 1, column 4"},
    {R"({"a":1,})",
     "invalid character '}' looking for beginning of object key string at line 1, column 8"},
    {"[1,,2]", "invalid character ',' looking for beginning of value at line 1, column 4"},
    {"{} x", "invalid character 'x' after top-level value at line 1, column 4"},
    {"{}{}", "invalid character '{' after top-level value at line 1, column 3"},
    {"{}\f", R"(invalid character '\x0c' after top-level value at line 1, column 3)"},
    {"{}\0"s, R"(invalid character '\x00' after top-level value at line 1, column 3)"},
    {"{} // note", "invalid character '/' after top-level value at line 1, column 4"},
    {"01", "invalid character '1' after top-level value at line 1, column 2"},
    // Object and array punctuation.
    {R"({"a" 1})", "invalid character '1' after object key at line 1, column 6"},
    {R"({"a"})", "invalid character '}' after object key at line 1, column 5"},
    {R"({"a":1 "b":2})",
     R"(invalid character '"' after object key:value pair at line 1, column 8)"},
    {R"({"a":1])", "invalid character ']' after object key:value pair at line 1, column 7"},
    {"[1 2]", "invalid character '2' after array element at line 1, column 4"},
    {"[1}", "invalid character '}' after array element at line 1, column 3"},
    {"{1:2}",
     "invalid character '1' looking for beginning of object key string at line 1, column 2"},
    {"{'a':1}",
     R"(invalid character '\'' looking for beginning of object key string at line 1, column 2)"},
    // Strings: raw control characters and escapes.
    {"[\"a\tb\"]", R"(invalid character '\t' in string literal at line 1, column 4)"},
    {"[\"a\nb\"]", R"(invalid character '\n' in string literal at line 1, column 4)"},
    {"[\"\x01\"]", R"(invalid character '\x01' in string literal at line 1, column 3)"},
    {R"(["C:\Program"])", "invalid character 'P' in string escape code at line 1, column 6"},
    {R"(["\'"])", R"(invalid character '\'' in string escape code at line 1, column 4)"},
    {R"(["\x41"])", "invalid character 'x' in string escape code at line 1, column 4"},
    {R"(["\u12G4"])",
     R"(invalid character 'G' in \u hexadecimal character escape at line 1, column 7)"},
    {R"(["\u12"])",
     R"(invalid character '"' in \u hexadecimal character escape at line 1, column 7)"},
    // Numbers.
    {"-x", "invalid character 'x' in numeric literal at line 1, column 2"},
    {"[-]", "invalid character ']' in numeric literal at line 1, column 3"},
    {"1.e5", "invalid character 'e' after decimal point in numeric literal at line 1, column 3"},
    {"1ex", "invalid character 'x' in exponent of numeric literal at line 1, column 3"},
    {"1e+x", "invalid character 'x' in exponent of numeric literal at line 1, column 4"},
    {"[+1]", "invalid character '+' looking for beginning of value at line 1, column 2"},
    {"[.5]", "invalid character '.' looking for beginning of value at line 1, column 2"},
    {"NaN", "invalid character 'N' looking for beginning of value at line 1, column 1"},
    // Literals.
    {"trux", "invalid character 'x' in literal true (expecting 'e') at line 1, column 4"},
    {"tRue", "invalid character 'R' in literal true (expecting 'r') at line 1, column 2"},
    {"falze", "invalid character 'z' in literal false (expecting 's') at line 1, column 4"},
    {"nul1", "invalid character '1' in literal null (expecting 'l') at line 1, column 4"},
    {"True", "invalid character 'T' looking for beginning of value at line 1, column 1"},
    // How characters are named.
    {"[\\]", R"(invalid character '\\' looking for beginning of value at line 1, column 2)"},
    {"[\x7f]", R"(invalid character '\x7f' looking for beginning of value at line 1, column 2)"},
    {"[\xC3\xA9]",
     R"(invalid character '\u00e9' looking for beginning of value at line 1, column 2)"},
    {"[\xF0\x9F\x98\x80]",
     R"(invalid character '\U0001f600' looking for beginning of value at line 1, column 2)"},
    {"[\xFF]", R"(invalid character '\xff' looking for beginning of value at line 1, column 2)"},
    {"[\xC3]", R"(invalid character '\xc3' looking for beginning of value at line 1, column 2)"},
    {"[\xED\xA0\x80]",
     R"(invalid character '\xed' looking for beginning of value at line 1, column 2)"},
    // A syntax error anywhere beats a type error before it.
    {R"({"entries":5, x})",
     "invalid character 'x' looking for beginning of object key string at line 1, column 15"},
};

// No name generator is given, so GoogleTest names these tests by row index. Inserting a row shifts
// the numbers of the rows after it, which matters when a test is picked by a filter.
INSTANTIATE_TEST_SUITE_P(ConfigTable, ConfigSyntaxError, ::testing::ValuesIn(kSyntaxErrorRows));

// ---- Where the error is: line and column ------------------------------------

// Lines end at "\n" (so "\r\n" once, a lone "\r" never); columns count
// characters, each stray byte as one.
const ErrorCase kErrorPlaceRows[] = {
    // First line.
    {R"({"a":1 x})", "invalid character 'x' after object key:value pair at line 1, column 8"},
    // After multi-byte characters: two, three and four bytes count as one.
    {"{\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\":1 x}",
     "invalid character 'x' after object key:value pair at line 1, column 10"},
    // Bytes that start no well-formed sequence count one each.
    {"[\"\xFF\xC3\xE2\x82\" x]", "invalid character 'x' after array element at line 1, column 9"},
    // A long line.
    {R"({"comment":")" + std::string(5000, 'a') + R"(" x})",
     "invalid character 'x' after object key:value pair at line 1, column 5015"},
    // After CRLF line ends; a lone CR is a character of its line.
    {"{\r\n\"a\":1,\r\n  x}",
     "invalid character 'x' looking for beginning of object key string at line 3, column 3"},
    {"{\"a\":1,\r x}",
     "invalid character 'x' looking for beginning of object key string at line 1, "
     "column 10"},
    {"[\n\"a\n\"]", R"(invalid character '\n' in string literal at line 2, column 3)"},
    // An early end is placed just after the last character.
    {"{\n\"entries\": [\n", "unexpected end of input at line 3, column 1"},
    {"{\r\n\"entries\": [", "unexpected end of input at line 2, column 13"},
    {"[\"\xC3\xA9", "unexpected end of input at line 1, column 4"},
    // A type error is placed where the offending value starts.
    {"{\n"
     "  \"entries\": [\n"
     "    {\n"
     "      \"name\": \"Editor\",\n"
     "      \"path\": \"C:/Tools/editor.exe\",\n"
     "      \"action\": \"click\",\n"
     "      \"actiondelay\": \"2000\"\n"
     "    }\n"
     "  ]\n"
     "}\n",
     "cannot decode string into field entries.actiondelay of type int64 at line 7, column 22"},
    {"{\"entries\":[{\"name\":\"\xC3\xA9\",\r\n\"flags\":[\"a\",\n 7]}]}",
     "cannot decode number into field entries.flags of type string at line 3, column 2"},
    // Byte-order marks.
    {"\xFF\xFE{\0}\0"s,
     "the file is UTF-16 (it starts with a UTF-16 byte-order mark); save it as "
     "UTF-8 at line 1, column 1"},
    {"\xFE\xFF\0{\0}"s,
     "the file is UTF-16 (it starts with a UTF-16 byte-order mark); save it as "
     "UTF-8 at line 1, column 1"},
    {"\xEF\xBB\xBF{}",
     R"(invalid character '\ufeff' looking for beginning of value at line 1, column 1)"},
};

class ConfigErrorPlace : public ::testing::TestWithParam<ErrorCase> {};

// The columns can be checked by hand. In the long row `{"comment":"` takes 12 characters and the
// letters 5000, then come the closing quote at 5013, a space and the x at 5015. In the row of
// stray bytes, the four bytes fill columns 3 to 6, the quote is 7, the space 8 and the x 9.
TEST_P(ConfigErrorPlace, EndsWithLineAndColumn) {
  const Result<Startlets> result = decodeStartlets(GetParam().input);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(ConfigTable, ConfigErrorPlace, ::testing::ValuesIn(kErrorPlaceRows));

// ---- Nesting: 10000 levels are valid, 10001 are not ---------------------------

TEST(ConfigNesting, ArraysUpToTheLimitAreValid) {
  // The text is valid, so the top-level array gets as far as the type check.
  const Result<Startlets> result = decodeStartlets(nested("[", "", "]", 10000));
  // Failing is expected on both sides of the limit, so this check alone would not tell 10000
  // levels from 10001. The message does: a type error means that the whole text passed the syntax
  // check first.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message,
            "cannot decode array into the configuration of type object at line 1, column 1");
}

TEST(ConfigNesting, ObjectsUpToTheLimitAreValid) {
  // The outermost object is the configuration itself and counts as level 1. Its key "a" is
  // unknown, so the 9999 objects below it are skipped as one value and the record stays at its
  // defaults.
  const Result<Startlets> result = decodeStartlets(nested(R"({"a":)", "null", "}", 10000));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), Startlets{});
}

// The error is placed at the bracket that opens level 10001. For arrays that is character 10001.
// For objects each level takes the five characters `{"a":`, so the brace follows 10000 * 5
// characters and stands at 50001. In the mixed text the object takes five characters and one
// level, so the 10000th array bracket, at 5 + 10000, is the one too many.
TEST(ConfigNesting, OneLevelMoreIsASyntaxError) {
  const Result<Startlets> arrays = decodeStartlets(nested("[", "", "]", 10001));
  ASSERT_FALSE(arrays.ok());
  EXPECT_EQ(arrays.error().message,
            "invalid character '[' exceeding the maximum nesting depth of 10000 at line 1, "
            "column 10001");
  const Result<Startlets> objects = decodeStartlets(nested(R"({"a":)", "null", "}", 10001));
  ASSERT_FALSE(objects.ok());
  EXPECT_EQ(objects.error().message,
            "invalid character '{' exceeding the maximum nesting depth of 10000 at line 1, "
            "column 50001");
  // Only the depth counts, not the kind: one object around 10000 arrays.
  const Result<Startlets> mixed = decodeStartlets("{\"x\":" + nested("[", "", "]", 10000) + "}");
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(mixed.error().message,
            "invalid character '[' exceeding the maximum nesting depth of 10000 at line 1, "
            "column 10005");
}

TEST(ConfigNesting, DeepValueUnderAnUnknownKeyIsSkipped) {
  // 9999 levels under the key, 10000 with the configuration object.
  const std::string deep = nested(R"([{"k":)", "[1]", "}]", 4999);
  // Each of the 4999 repetitions adds an array and an object, 9998 levels, and the [1] in the
  // middle adds the last one. The entry list comes after the deep value, so its decoding proves
  // that the skip stopped exactly at the end of that value.
  const Result<Startlets> result =
      decodeStartlets(R"({"comment":)" + deep + R"(,"entries":[{"name":"n"}]})");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), withEntries({Entry{.Name = "n"}}));
}

TEST(ConfigNesting, DeepValueInAWronglyTypedFieldIsSkipped) {
  // Configuration, entry list, entry and flag list make 4 levels: 10000 in all.
  const Result<Startlets> field = decodeStartlets(R"({"entries":[{"flags":[)" +
                                                  nested("[", "", "]", 9996) + R"(],"name":5}]})");
  ASSERT_FALSE(field.ok());
  // The inner array stands where a flag is expected, so the type named is that of an item, string,
  // and not that of the list. `{"entries":[{"flags":[` takes 22 characters, which puts the array
  // at column 23. The name 5 after it is a type error too, but the earlier one is reported.
  EXPECT_EQ(field.error().message,
            "cannot decode array into field entries.flags of type string at line 1, column 23");
  // Here the configuration and the entry list take two levels, so 9998 arrays reach the limit of
  // 10000 without passing it. The outermost of them stands where an entry is expected.
  const Result<Startlets> entry =
      decodeStartlets(R"({"entries":[)" + nested("[", "", "]", 9998) + "]}");
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error().message,
            "cannot decode array into field entries of type entry at line 1, column 13");
}

// ---- Decoded records ---------------------------------------------------------

struct RecordCase {
  // Becomes the last part of the test name, so GoogleTest requires it to be unique in the table
  // and made of letters and digits.
  std::string name;
  std::string input;
  // A complete record: fields that a row does not name are expected at their defaults, and a list
  // must match in presence as well as in content.
  Startlets expected;
};

void PrintTo(const RecordCase& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.input);
}

class ConfigRecord : public ::testing::TestWithParam<RecordCase> {};

// Equality covers the whole record, so a row also fails when the decoder sets a field that the
// input did not give, or turns an absent list into an empty one.
TEST_P(ConfigRecord, DecodesToTheExpectedRecord) {
  const Result<Startlets> result = decodeStartlets(GetParam().input);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), GetParam().expected);
}

// The rows on repeated keys follow one rule: a later list is decoded over the earlier one by
// position, null leaves the item there as it is, and the list is then cut to the later length. So
// a, b, c followed by x, null gives x, b. Items cut off are gone: a, b, then x, then null, null
// gives x and an empty string. Entries merge the same way, so a second list can rename an entry
// and keep its path.
const RecordCase kRecordRows[] = {
    // Empty configurations and list presence.
    {"Null", " null ", Startlets{}},
    {"EmptyObject", "{}", Startlets{}},
    {"NullEntries", R"({"entries":null})", Startlets{}},
    {"EmptyEntries", R"({"entries":[]})", withEntries({})},
    {"EmptyListIsPresent", R"({"entries":[{"procs":[]}]})", withEntries({Entry{.Procs = List{}}})},
    {"MissingListIsAbsent", R"({"entries":[{"procsaction":"hide"}]})",
     withEntries({Entry{.ProcsAction = "hide"}})},
    {"AllFields",
     R"({"entries":[{"name":"Editor","path":"C:/Tools/editor.exe","disabled":true,
                  "procname":"editor.exe","procs":["tray.exe"],"procsaction":"hide",
                  "flags":["-a","b c"],"workdir":"C:\\Work","action":"click",
                  "actionparams":["200","15"],"actiondelay":3000}]})",
     withEntries({Entry{.Name = "Editor",
                        .Path = "C:/Tools/editor.exe",
                        .Disabled = true,
                        .Procname = "editor.exe",
                        .Procs = List{"tray.exe"},
                        .ProcsAction = "hide",
                        .Flags = List{"-a", "b c"},
                        .Workdir = "C:\\Work",
                        .Action = "click",
                        .ActionParams = List{"200", "15"},
                        .ActionDelay = 3000}})},
    {"WindowKeys",
     R"({"entries":[{"windowtitle":"*Update*","WindowClass":"#32770","waitwindow":10000,
                  "WATCH":-1,"children":true}]})",
     withEntries({Entry{.WindowTitle = "*Update*",
                        .WindowClass = "#32770",
                        .WaitWindow = 10000,
                        .Watch = -1,
                        .Children = true}})},
    {"WindowKeysNullKeepEarlier",
     R"({"entries":[{"windowtitle":"t","waitwindow":5,"children":true,
                  "windowtitle":null,"waitwindow":null,"children":null,"watch":null}]})",
     withEntries({Entry{.WindowTitle = "t", .WaitWindow = 5, .Children = true}})},
    {"EntriesInFileOrder", R"({"entries":[{"name":"a"},{"name":"b"},{}]})",
     withEntries({Entry{.Name = "a"}, Entry{.Name = "b"}, Entry{}})},
    // Key matching.
    {"KeysIgnoreAsciiCase",
     R"({"Entries":[{"NAME":"n","Path":"p","ACTIONDELAY":7,"ProcsAction":"a"}]})",
     withEntries({Entry{.Name = "n", .Path = "p", .ProcsAction = "a", .ActionDelay = 7}})},
    {"KelvinSignAndLongSFold",
     "{\"entries\":[{\"wor\xE2\x84\xAA"
     "dir\":\"w\",\"proc\xC5\xBF\":[],"
     "\"PROC\\u017FACTION\":\"x\",\"wor\\u212adir\":\"w2\"}]}",
     withEntries({Entry{.Procs = List{}, .ProcsAction = "x", .Workdir = "w2"}})},
    {"EscapedKeysMatch", R"({"\u0065ntries":[{"n\u0041me":"n"}]})",
     withEntries({Entry{.Name = "n"}})},
    {"NearMissKeysAreSkipped",
     // Underscore, dotless and dotted capital I, trailing NUL, other scripts.
     "{\"entries\":[{\"action_delay\":1,\"d\\u0131sabled\":true,"
     "\"D\\u0130SABLED\":true,\"name\\u0000\":\"x\",\"n\xC3\xA1me\":\"y\"}]}",
     withEntries({Entry{}})},
    {"UnknownKeysSkippedWhateverTheirValue",
     R"({"comment":"x","version":1.5e3,"extra":{"entries":[{"name":"no"}]},
                  "entries":[{"note":[null,true,{"a":[]}],"name":"yes","x":false}],
                  "last":null})",
     withEntries({Entry{.Name = "yes"}})},
    {"SkippedValuesHoldBracketsAndQuotesInStrings",
     R"({"extra":["]","\"]}",{"k":"\\"},"[{\\\""],"comment":"a\"b\\",
                  "entries":[{"note":{"a":"}\"","b":["\\\\"]},"name":"n\"}"}]})",
     withEntries({Entry{.Name = "n\"}"}})},
    // Repeated keys: scalars.
    {"RepeatedScalarLaterWins",
     R"({"entries":[{"name":"a","disabled":true,"actiondelay":5,
                  "name":"b","disabled":false,"actiondelay":-6}]})",
     withEntries({Entry{.Name = "b", .ActionDelay = -6}})},
    {"RepeatedScalarNullKeepsEarlier",
     R"({"entries":[{"name":"a","disabled":true,"actiondelay":5,
                  "name":null,"disabled":null,"actiondelay":null}]})",
     withEntries({Entry{.Name = "a", .Disabled = true, .ActionDelay = 5}})},
    {"RepeatedKeyMatchedByFolding", R"({"entries":[{"name":"a","NAME":"b"}]})",
     withEntries({Entry{.Name = "b"}})},
    // Repeated keys: lists decode over lists.
    {"LaterListDecodedOverEarlierAndCut",
     R"({"entries":[{"flags":["a","b","c"],"flags":["x",null]}]})",
     withEntries({Entry{.Flags = List{"x", "b"}}})},
    {"NullItemBeyondEarlierLengthIsEmpty",
     R"({"entries":[{"flags":["a"],"flags":[null,null,"z"]}]})",
     withEntries({Entry{.Flags = List{"a", "", "z"}}})},
    {"ShrinkThenGrowGivesFreshItems",
     R"({"entries":[{"flags":["a","b"],"flags":["x"],"flags":[null,null]}]})",
     withEntries({Entry{.Flags = List{"x", ""}}})},
    {"LaterEmptyListEmpties", R"({"entries":[{"procs":["a"],"procs":[]}]})",
     withEntries({Entry{.Procs = List{}}})},
    {"LaterNullListMakesAbsent", R"({"entries":[{"procs":["a"],"procs":null}]})",
     withEntries({Entry{}})},
    {"ListAfterNullStartsFresh", R"({"entries":[{"procs":["a","b"],"procs":null,"procs":[null]}]})",
     withEntries({Entry{.Procs = List{""}}})},
    {"RepeatedEntriesMergeByPlace",
     R"({"entries":[{"name":"a","path":"p","flags":["f","g"]},{"name":"b"}],
                  "entries":[{"name":"c","flags":[null]},null,null,{"path":"q"}]})",
     withEntries({Entry{.Name = "c", .Path = "p", .Flags = List{"f"}}, Entry{.Name = "b"}, Entry{},
                  Entry{.Path = "q"}})},
    {"RepeatedEntriesCut",
     R"({"entries":[{"name":"a"},{"name":"b"}],"ENTRIES":[{"disabled":true}]})",
     withEntries({Entry{.Name = "a", .Disabled = true}})},
    {"NullEntriesThenEntries", R"({"entries":[{"name":"a"}],"entries":null,"entries":[{}]})",
     withEntries({Entry{}})},
    // Null inside lists.
    {"NullEntryIsAllEmpty", R"({"entries":[null,{"name":"b"}]})",
     withEntries({Entry{}, Entry{.Name = "b"}})},
    {"NullTextItemIsEmpty", R"({"entries":[{"actionparams":["1",null]}]})",
     withEntries({Entry{.ActionParams = List{"1", ""}}})},
    // ActionDelay range.
    {"ActionDelayMinusZero", R"({"entries":[{"actiondelay":-0}]})",
     withEntries({Entry{.ActionDelay = 0}})},
    {"ActionDelayInt64Max", R"({"entries":[{"actiondelay":9223372036854775807}]})",
     withEntries({Entry{.ActionDelay = INT64_MAX}})},
    {"ActionDelayInt64Min", R"({"entries":[{"actiondelay":-9223372036854775808}]})",
     withEntries({Entry{.ActionDelay = INT64_MIN}})},
    // Top-level keys.
    {"TopLevelKeysInAnyCase",
     R"({"SETTLE":500,"HotKey":"ctrl+alt+l","Notify":"never","entries":[]})",
     Startlets{.Entries = std::vector<Entry>{},
               .Settle = 500,
               .Hotkey = "ctrl+alt+l",
               .Notify = "never"}},
    {"TopLevelKeysNullLeavesThemAbsent", R"({"settle":null,"hotkey":null})", Startlets{}},
    {"TopLevelKeyNullKeepsEarlier", R"({"settle":0,"settle":null})", Startlets{.Settle = 0}},
    // Layouts: each field given or absent, absent ones told from 0 and "".
    {"LayoutsKeepWhatEachGives",
     R"({"entries":[{"layouts":[{"Monitors":2,"primary":"1920x1080","monitor":0,
                  "position":["0","0","50%","100%"],"windowstate":""},
                  {"primary":"1366x768"},null,{}]}]})",
     withEntries({Entry{
         .Layouts = std::vector<Layout>{Layout{.Monitors = 2,
                                               .Primary = "1920x1080",
                                               .Monitor = 0,
                                               .Position = List{"0", "0", "50%", "100%"},
                                               .WindowState = ""},
                                        Layout{.Primary = "1366x768"}, Layout{}, Layout{}}}})},
    {"LayoutNullValueKeepsItAbsent",
     R"({"entries":[{"layouts":[{"monitors":null,"position":null,"windowstate":"normal"}]}]})",
     withEntries({Entry{.Layouts = std::vector<Layout>{Layout{.WindowState = "normal"}}}})},
    {"LayoutUnknownKeysSkippedWhateverTheirValue",
     R"({"entries":[{"layouts":[{"monitorz":{"layouts":[1]},"comment":"x","monitors":1}]}]})",
     withEntries({Entry{.Layouts = std::vector<Layout>{Layout{.Monitors = 1}}}})},
    {"LayoutsNullMakesAbsent", R"({"entries":[{"layouts":[{}],"layouts":null}]})",
     withEntries({Entry{}})},
    // Whitespace between every token.
    {"WhitespaceEverywhere",
     " \r\n\t{ \"entries\" :\n[ { \"name\" : \"a\" , \"flags\" : [ ] } ] }\r\n ",
     withEntries({Entry{.Name = "a", .Flags = List{}}})},
};

INSTANTIATE_TEST_SUITE_P(ConfigTable, ConfigRecord, ::testing::ValuesIn(kRecordRows),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           // Names the test after its row, so a filter or a failure points to the
                           // rule and stays valid when rows are added or moved.
                           return info.param.name;
                         });

// ---- Every row of the field table -------------------------------------------

// A sample value for a field of each kind, stored in `field`, as JSON text.
std::string sampleFor(std::string& field, std::string_view key) {
  // The overloads of sampleFor do two things in one call: they store a value in the expected
  // record and return the same value as JSON, so the two cannot drift apart. The key is part of
  // the text, so a value that lands in another string field is noticed. It is put in unescaped,
  // which requires keys without quotes or backslashes.
  field = "value of " + std::string(key);
  return "\"" + field + "\"";
}
std::string sampleFor(bool& field, std::string_view) {
  field = !field;  // not the default, so that the decoding shows
  return field ? "true" : "false";
}
std::string sampleFor(std::int64_t& field, std::string_view) {
  // Lies below the 32-bit minimum of -2147483648, so a decoder that narrowed the number on its way
  // would not return it.
  field = -9000000000;
  return "-9000000000";
}
std::string sampleFor(OptionalList& field, std::string_view key) {
  // Two items, one of them the key, so that both the order of the items and the field they belong
  // to are checked.
  field = List{"a", std::string(key)};
  return R"(["a",")" + std::string(key) + "\"]";
}
std::string sampleFor(OptionalLayouts& field, std::string_view) {
  // Sets two layout fields of different kinds and leaves the others absent, so the comparison also
  // covers the absence of what the JSON does not give.
  field = std::vector<Layout>{Layout{.Monitors = 2, .WindowState = "maximized"}};
  return R"([{"monitors":2,"windowstate":"maximized"}])";
}

// The type that a type error names for a field of each kind.
std::string_view typeNameOf(const std::string&) { return "string"; }
// The argument of these overloads is there for its type and its value is not read. The names have
// to match the decoder's messages word for word. For the two list kinds they name the list itself,
// as the test puts a wrong value in place of the list and not inside it.
std::string_view typeNameOf(bool) { return "bool"; }
std::string_view typeNameOf(std::int64_t) { return "int64"; }
std::string_view typeNameOf(const OptionalList&) { return "list of strings"; }
std::string_view typeNameOf(const OptionalLayouts&) { return "list of layouts"; }

std::string upperCase(std::string_view text) {
  std::string upper(text);
  // std::toupper is undefined for negative values other than EOF, and a plain char may be
  // negative, hence the cast to unsigned char before the call.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Driven by kEntryFields, so a new field is tested as soon as it has a row there. A field of a new
// type also needs a sampleFor and a typeNameOf overload, without which the visits do not compile.
TEST(ConfigFieldTable, EveryFieldDecodesFromItsKeyInAnyCase) {
  for (const EntryField& field : kEntryFields) {
    Entry expected;
    // The visit picks the sampleFor overload from the type of the member. That call fills expected
    // and returns the JSON for it, so expected is complete before the loop over the two spellings
    // of the key.
    const std::string json = std::visit(
        [&](auto member) { return sampleFor(expected.*member, field.key); }, field.member);
    for (const std::string& key : {std::string(field.key), upperCase(field.key)}) {
      const Result<Startlets> result =
          decodeStartlets(R"({"entries":[{")" + key + "\":" + json + "}]}");
      ASSERT_TRUE(result.ok()) << key << ": " << result.error().message;
      // The whole record is compared, so a row whose key and member do not belong together fails
      // here: the value would be stored in another field than the one read.
      EXPECT_EQ(result.value(), withEntries({expected})) << key;
    }
  }
}

// An object is a wrong value for all five field kinds, so one input suits the whole table. The key
// is sent in upper case while the message must show field.key, which proves that the path comes
// from the table and not from the file.
TEST(ConfigFieldTable, EveryFieldNamesItsPathInTypeErrors) {
  for (const EntryField& field : kEntryFields) {
    // The Entry is a temporary that ends with the call. The returned view stays valid because
    // typeNameOf returns views of string literals and not of the field.
    const std::string_view type =
        std::visit([](auto member) { return typeNameOf(Entry{}.*member); }, field.member);
    // Ends just before the offending value, so its size plus one is the column to expect. For the
    // key name the text `{"entries":[{"NAME":` has 20 characters, and the object starts at column
    // 21. This takes the keys to be ASCII, with one byte to a column.
    const std::string before = R"({"entries":[{")" + upperCase(field.key) + R"(":)";
    const Result<Startlets> result = decodeStartlets(before + "{}}]}");
    ASSERT_FALSE(result.ok()) << field.key;
    EXPECT_EQ(result.error().message,
              "cannot decode object into field entries." + std::string(field.key) + " of type " +
                  std::string(type) + " at line 1, column " + std::to_string(before.size() + 1));
  }
}

// ---- Type errors -------------------------------------------------------------

class ConfigTypeError : public ::testing::TestWithParam<ErrorCase> {};

// Checks the kind of the value found, the path of the field, the type wanted and the place. The
// path carries no list positions, so the line and column are what tell two entries or layouts
// apart.
TEST_P(ConfigTypeError, NamesKindPathAndType) {
  const Result<Startlets> result = decodeStartlets(GetParam().input);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, GetParam().message);
}

// Two message forms meet here. A number for a field that takes no number is called just "number",
// while one that an int64 field cannot hold is quoted as written, so 1.0 and 1e3 are refused
// although their values are whole. The row with two layouts shows how a place is counted: the
// first layout ends at column 48, the second opens at 50, and its value 1.5 starts at 61.
const ErrorCase kTypeErrorRows[] = {
    // The top-level value.
    {"[]", "cannot decode array into the configuration of type object at line 1, column 1"},
    {"12", "cannot decode number into the configuration of type object at line 1, column 1"},
    {R"("x")", "cannot decode string into the configuration of type object at line 1, column 1"},
    {"false", "cannot decode bool into the configuration of type object at line 1, column 1"},
    // The entry list and its items.
    {R"({"entries":{}})",
     "cannot decode object into field entries of type list of entries at line 1, column 12"},
    {R"({"entries":"x"})",
     "cannot decode string into field entries of type list of entries at line 1, column 12"},
    {R"({"entries":[5]})",
     "cannot decode number into field entries of type entry at line 1, column 13"},
    {R"({"entries":[true]})",
     "cannot decode bool into field entries of type entry at line 1, column 13"},
    {R"({"entries":[[]]})",
     "cannot decode array into field entries of type entry at line 1, column 13"},
    // Entry fields; the path uses the fields' own keys whatever case the file used.
    {R"({"ENTRIES":[{"ActionDelay":"500"}]})",
     "cannot decode string into field entries.actiondelay of type int64 at line 1, column 28"},
    {R"({"entries":[{"actiondelay":true}]})",
     "cannot decode bool into field entries.actiondelay of type int64 at line 1, column 28"},
    {R"({"entries":[{"Name":5}]})",
     "cannot decode number into field entries.name of type string at line 1, column 21"},
    {R"({"entries":[{"workdir":{}}]})",
     "cannot decode object into field entries.workdir of type string at line 1, column 24"},
    {R"({"entries":[{"disabled":"true"}]})",
     "cannot decode string into field entries.disabled of type bool at line 1, column 25"},
    {R"({"entries":[{"disabled":0}]})",
     "cannot decode number into field entries.disabled of type bool at line 1, column 25"},
    {R"({"entries":[{"procs":"tray.exe"}]})",
     "cannot decode string into field entries.procs of type list of strings at line 1, column 22"},
    {R"({"entries":[{"flags":{}}]})",
     "cannot decode object into field entries.flags of type list of strings at line 1, column 22"},
    {R"({"entries":[{"actionparams":[200,15]}]})",
     "cannot decode number into field entries.actionparams of type string at line 1, column 30"},
    {R"({"entries":[{"procs":[["a"]]}]})",
     "cannot decode array into field entries.procs of type string at line 1, column 23"},
    {R"({"entries":[{"waitwindow":"10000"}]})",
     "cannot decode string into field entries.waitwindow of type int64 at line 1, column 27"},
    {R"({"entries":[{"Watch":1.5}]})",
     "cannot decode number 1.5 into field entries.watch of type int64 at line 1, column 22"},
    {R"({"entries":[{"children":"yes"}]})",
     "cannot decode string into field entries.children of type bool at line 1, column 25"},
    {R"({"entries":[{"windowclass":["a"]}]})",
     "cannot decode array into field entries.windowclass of type string at line 1, column 28"},
    // Numbers that do not fit the 64-bit integer name their literal.
    {R"({"entries":[{"actiondelay":1.5}]})",
     "cannot decode number 1.5 into field entries.actiondelay of type int64 at line 1, column 28"},
    {R"({"entries":[{"actiondelay":1.0}]})",
     "cannot decode number 1.0 into field entries.actiondelay of type int64 at line 1, column 28"},
    {R"({"entries":[{"actiondelay":1e3}]})",
     "cannot decode number 1e3 into field entries.actiondelay of type int64 at line 1, column 28"},
    {R"({"entries":[{"actiondelay":-0.0}]})",
     "cannot decode number -0.0 into field entries.actiondelay of type int64 at line 1, column 28"},
    {R"({"entries":[{"actiondelay":9223372036854775808}]})",
     "cannot decode number 9223372036854775808 into field entries.actiondelay "
     "of type int64 at line 1, column 28"},
    {R"({"entries":[{"actiondelay":-9223372036854775809}]})",
     "cannot decode number -9223372036854775809 into field entries.actiondelay "
     "of type int64 at line 1, column 28"},
    {R"({"entries":[{"actiondelay":99999999999999999999}]})",
     "cannot decode number 99999999999999999999 into field entries.actiondelay "
     "of type int64 at line 1, column 28"},
    // Top-level keys.
    {R"({"settle":"2000"})",
     "cannot decode string into field settle of type int64 at line 1, column 11"},
    {R"({"settle":2.5})",
     "cannot decode number 2.5 into field settle of type int64 at line 1, column 11"},
    {R"({"HOTKEY":["Ctrl","L"]})",
     "cannot decode array into field hotkey of type string at line 1, column 11"},
    // Layouts and their fields.
    {R"({"entries":[{"layouts":{"monitors":2}}]})",
     "cannot decode object into field entries.layouts of type list of layouts "
     "at line 1, column 24"},
    {R"({"entries":[{"layouts":[["monitors"]]}]})",
     "cannot decode array into field entries.layouts of type layout at line 1, column 25"},
    {R"({"entries":[{"layouts":[{"monitors":"2"}]}]})",
     "cannot decode string into field entries.layouts.monitors of type int64 "
     "at line 1, column 37"},
    {R"({"entries":[{"layouts":[{"PRIMARY":1920}]}]})",
     "cannot decode number into field entries.layouts.primary of type string "
     "at line 1, column 36"},
    {R"({"entries":[{"layouts":[{"position":"0"}]}]})",
     "cannot decode string into field entries.layouts.position of type list of strings "
     "at line 1, column 37"},
    {R"({"entries":[{"layouts":[{"windowstate":"normal"},{"monitor":1.5}]}]})",
     "cannot decode number 1.5 into field entries.layouts.monitor of type int64 "
     "at line 1, column 61"},
    // The first type error in document order wins, and decoding goes on
    // past it: later valid values do not rescue the load.
    {R"({"entries":[{"name":1,"actiondelay":"x"}]})",
     "cannot decode number into field entries.name of type string at line 1, column 21"},
    {R"({"entries":[{"flags":"x"},{"name":5}],"entries":3})",
     "cannot decode string into field entries.flags of type list of strings at line 1, column 22"},
    {R"({"entries":[{"name":5,"name":"ok"}]})",
     "cannot decode number into field entries.name of type string at line 1, column 21"},
    {R"({"entries":[{"name":"ok"}],"entries":[{},7]})",
     "cannot decode number into field entries of type entry at line 1, column 42"},
};

INSTANTIATE_TEST_SUITE_P(ConfigTable, ConfigTypeError, ::testing::ValuesIn(kTypeErrorRows));

// ---- Unknown keys ----------------------------------------------------------------

TEST(ConfigUnknownKeys, ListedWithTheirEntryLayoutAndPlace) {
  std::vector<UnknownKey> unknown;
  const Result<Startlets> result = decodeStartlets(R"({"setle":1,"entries":[{"name":"a"},
{"layouts":[{"monitors":1},{"Monitorz":2,"_note":1,"comment":""}],"actoin":""}]})",
                                                   unknown);
  // Unknown keys do not make the load fail: they are handed back in the list beside a valid
  // result.
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The layout also holds _note and comment, which are not in the list although the text contains
  // them. The three expected are the misspelt keys, in document order.
  ASSERT_EQ(unknown.size(), 3u);
  // Puts a key into one line for comparison, with a dash for an absent entry or layout index. No
  // blank is added before the place, because that text begins with one.
  const auto listed = [](const UnknownKey& key) {
    return key.key + " " + (key.entry ? std::to_string(*key.entry) : "-") + " " +
           (key.layout ? std::to_string(*key.layout) : "-") + key.place;
  };
  // A top-level key belongs to no entry and no layout, hence the two dashes. The column is that of
  // the key's opening quote, right after the brace.
  EXPECT_EQ(listed(unknown[0]), "setle - - at line 1, column 2");
  // Indexes count from 0, so 1 1 means the second layout of the second entry, and the key keeps
  // the case it has in the file. On that line `{"layouts":[` takes 12 characters, the first layout
  // 14, then come a comma and a brace, which puts the quote at column 29.
  EXPECT_EQ(listed(unknown[1]), "Monitorz 1 1 at line 2, column 29");
  EXPECT_EQ(listed(unknown[2]), "actoin 1 - at line 2, column 67");
}

TEST(ConfigUnknownKeys, LikelyKeyLooksAmongTheKeysOfItsScope) {
  const struct {
    std::string_view key;
    // The same misspelling can have an answer in one scope and none in another: primay suggests
    // primary inside a layout but nothing inside an entry, and layout suggests layouts in an entry
    // but nothing at the top level.
    KeyScope scope;
    std::optional<std::string_view> likely;
  } rows[] = {
      {"setle", KeyScope::topLevel, "settle"},         {"HOTKY", KeyScope::topLevel, "hotkey"},
      {"entires", KeyScope::topLevel, "entries"},      {"layout", KeyScope::entry, "layouts"},
      {"monitorz", KeyScope::layout, "monitors"},      {"primay", KeyScope::layout, "primary"},
      {"primay", KeyScope::entry, std::nullopt},       {"layout", KeyScope::topLevel, std::nullopt},
      {"windowstat", KeyScope::layout, "windowstate"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(likelyKey(row.key, row.scope), row.likely) << row.key;
  }
}

// ---- Strings -------------------------------------------------------------------

struct TextCase {
  std::string literal;  // a JSON string literal, quotes included
  std::string text;     // the bytes it must decode to
};

void PrintTo(const TextCase& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.literal);
}

class ConfigText : public ::testing::TestWithParam<TextCase> {};

// The literal is placed into the text as it stands, quotes included, so a row can hold escapes and
// broken bytes that a writer would not produce. It has to come out as the name of the single
// entry.
TEST_P(ConfigText, DecodesToWellFormedUtf8) {
  const Result<Startlets> result =
      decodeStartlets(R"({"entries":[{"name":)" + GetParam().literal + "}]}");
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Guards the next line: reading an absent list or the front of an empty one would be undefined
  // behaviour, and the ASSERT ends the test before that.
  ASSERT_TRUE(result.value().Entries && result.value().Entries->size() == 1);
  EXPECT_EQ(result.value().Entries->front().Name, GetParam().text);
}

// U+FFFD in UTF-8. It must stay above kTextRows: namespace-scope objects of one source file are
// initialised in the order of their definitions, and the rows below build their strings from this
// one.
const std::string kReplacement = "\xEF\xBF\xBD";

const TextCase kTextRows[] = {
    // Escapes.
    {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
    {R"("C:\\Program Files\\x")", "C:\\Program Files\\x"},
    {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
    {R"("a\u0000b")", "a\0b"s},
    // Surrogate escapes.
    {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
    {R"("\ud83d")", kReplacement},
    {R"("\ude00")", kReplacement},
    {R"("\ud83dx")", kReplacement + "x"},
    {R"("\ud83d\u0041")", kReplacement + "A"},
    {R"("\ud83d\ud83d\ude00")", kReplacement + "\xF0\x9F\x98\x80"},
    {R"("\ude00\ud83d")", kReplacement + kReplacement},
    // Raw UTF-8: well-formed text is kept, each stray byte becomes U+FFFD.
    {"\"\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\"", "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    {"\"a\xFF"
     "b\"",
     "a" + kReplacement + "b"},
    {"\"\x80\"", kReplacement},
    {"\"\xE2\x82x\"", kReplacement + kReplacement + "x"},
    {"\"\xED\xA0\x80\"", kReplacement + kReplacement + kReplacement},
    {"\"\xC0\x80\"", kReplacement + kReplacement},
    {"\"\xE0\x80\xAF\"", kReplacement + kReplacement + kReplacement},
    {"\"\xF4\x90\x80\x80\"", kReplacement + kReplacement + kReplacement + kReplacement},
    {"\"\xF0\x9F\x98\"", kReplacement + kReplacement + kReplacement},
    {"\"\xC3\\n\"", kReplacement + "\n"},
    // Nothing is trimmed or normalised.
    {"\"  a  b \"", "  a  b "},
    {"\"e\\u0301\xEF\xBB\xBF\"", "e\xCC\x81\xEF\xBB\xBF"},
    {R"("")", ""},
};

INSTANTIATE_TEST_SUITE_P(ConfigTable, ConfigText, ::testing::ValuesIn(kTextRows));

// Strings are scanned several bytes at a time: a quote, backslash or control
// byte must be found at every offset from where a scan starts, and bytes that
// differ from those only in the top bit (0xA2, 0xDC, 0x9C, in the ¢, U+0700
// and Ü below) must not pass for them.
TEST(ConfigLongString, FindsTheSpecialBytesAtEveryOffset) {
  // Six characters of two bytes each. 0xA2, 0xDC and 0x9C are 0x22, 0x5C and 0x1C with the top bit
  // set, that is a quote, a backslash and a control byte. A scan that masked that bit away would
  // stop inside this text.
  const std::string wide = "\xC2\xA2\xDC\x80\xC3\x9C\xC2\xA2\xDC\x80\xC3\x9C";
  // Twenty offsets move the special byte through each position of an 8-byte or a 16-byte block and
  // on into the next one.
  for (std::size_t offset = 0; offset < 20; ++offset) {
    const std::string body = std::string(offset, 'a') + wide;
    const std::string prefix = R"({"entries":[{"name":")";
    const Result<Startlets> escaped =
        decodeStartlets(prefix + body + "\\n" + body + "\\\\" + body + R"("}]})");
    ASSERT_TRUE(escaped.ok()) << escaped.error().message;
    EXPECT_EQ(escaped.value(), withEntries({Entry{.Name = body + "\n" + body + "\\" + body}}))
        << offset;

    // 0x1f is the highest control byte that JSON forbids inside a string, right below the space,
    // so it tests the edge of the comparison.
    const Result<Startlets> control = decodeStartlets(prefix + body + "\x1f" + R"("}]})");
    ASSERT_FALSE(control.ok()) << offset;
    // The column counts the six two-byte characters once each.
    const std::string place = " at line 1, column " + std::to_string(offset + 28);
    // The prefix has 21 characters, the letters add offset and the wide text six, so the control
    // byte stands at offset + 28. At offset 0 that is column 28, although it is byte 34 of the
    // text.
    EXPECT_EQ(control.error().message, R"(invalid character '\x1f' in string literal)" + place);

    // The text now stops where the control byte stood. The early end is placed just after the last
    // character, so the same column applies, and a scan that ran past the end of the input would
    // not report it.
    const Result<Startlets> cut = decodeStartlets(prefix + body);
    ASSERT_FALSE(cut.ok()) << offset;
    EXPECT_EQ(cut.error().message, "unexpected end of input" + place);
  }
}

}  // namespace
}  // namespace startlets
