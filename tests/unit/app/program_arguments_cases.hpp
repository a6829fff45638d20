// Command lines and the arguments the program takes from them, as the
// system's own splitter gives them: shared by the portable test and the
// Windows test that holds them against the system.
#pragma once

#include <string>
#include <vector>

namespace startlets {

// Pairs whole command lines with the words expected from them, as a plain table that a test walks
// row by row. The portable test passes each line to programArguments, compares the result with the
// expected words and prints the row's description on a mismatch.
struct ProgramArgumentsCase {
  const char* why;
  std::u16string line;
  // The words after the program name, which is itself left out, so a line with a name alone
  // expects an empty list. An empty word is an element of its own: p "" "" expects two.
  std::vector<std::u16string> arguments;
};

// Backslashes count only in front of a quote: \\"a b" halves the pair to one backslash and opens
// quoting, giving \a b, while three backslashes and a quote give one backslash and a literal
// quote. In a row of quotes the first opens, and the next two give one quote and end quoting. So
// three give ", six give "", and with four the last one opens again and keeps the blank in " b.
inline const ProgramArgumentsCase kProgramArgumentsCases[] = {
    // The program name.
    {"a name alone", u"p.exe", {}},
    {"a quoted name with a space", uR"("C:\Program Files\p.exe" --check)", {u"--check"}},
    {"text right after the closing quote is an argument",
     uR"("C:\p.exe"--check x)",
     {u"--check", u"x"}},
    {"a quoted name never closed", uR"("C:\p.exe --check)", {}},
    {"an unquoted name ends at the first blank, quotes and all",
     uR"(C:\a"b c.exe" x)",
     {u"c.exe x"}},
    {"a backslash before a quote in the name escapes nothing", uR"("C:\dir\"a b)", {u"a", u"b"}},
    {"a leading blank makes the name empty", u" p.exe a", {u"p.exe", u"a"}},
    {"a tab ends the name", u"p\ta", {u"a"}},
    // Blanks.
    {"spaces and tabs separate, trailing ones give nothing", u"p  a\t\tb \t ", {u"a", u"b"}},
    {"other white space is part of a word", u"p a\nb\rc\vd", {u"a\nb\rc\vd"}},
    // Quotes.
    {"a quoted part keeps its blanks", uR"(p "a b" c)", {u"a b", u"c"}},
    {"quoted parts join the text around them", uR"(p a"b c"d "e"f"g h")", {u"ab cd", u"efg h"}},
    {"a quoted tab", u"p \"a\tb\"", {u"a\tb"}},
    {"empty quotes are an empty word", uR"(p "" "")", {u"", u""}},
    {"a quote never closed runs to the end", uR"(p "a b)", {u"a b"}},
    // Backslashes.
    {"backslashes not before a quote are literal",
     uR"(p a\\b c\ d\\\\ )",
     {uR"(a\\b)", u"c\\", uR"(d\\\\)"}},
    {"an odd backslash makes the quote literal",
     uR"(p \"a \\\"b "c\"d")",
     {u"\"a", uR"(\"b)", u"c\"d"}},
    {"an even run halves and the quote opens", uR"(p \\"a b" \\\\"c")", {uR"(\a b)", uR"(\\c)"}},
    {"a trailing backslash pair before the closing quote", uR"(p "a\\" b)", {uR"(a\)", u"b"}},
    {"a backslash at the very end", uR"(p a\)", {uR"(a\)"}},
    // Rows of quotes.
    {"two quotes outside give nothing", uR"(p a""b)", {u"ab"}},
    {"three quotes give one quote", uR"(p """)", {u"\""}},
    {"four quotes: a quote, then quoting", uR"(p """" b)", {u"\" b"}},
    {"six quotes: two quotes", uR"(p """""")", {u"\"\""}},
    {"a doubled quote inside quotes gives a quote and ends quoting",
     uR"(p "a""b c")",
     {u"a\"b", u"c"}},
    {"three quotes around words", uR"(p """a b""")", {u"\"a", u"b\""}},
    {"a literal quote then an opening one", uR"(p \""a b" c)", {u"\"a b", u"c"}},
    {"a closing quote and one more inside a word", uR"(p "a"" b)", {u"a\"", u"b"}},
    // Text that is not ASCII passes through.
    {"letters beyond ASCII",
     u"p \u00e9 \"\u00fc x\" \U0001F600",
     {u"\u00e9", u"\u00fc x", u"\U0001F600"}},
    {"an empty line", u"", {}},
};

}  // namespace startlets
