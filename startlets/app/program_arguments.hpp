// The program's own arguments, split from the whole command line that the
// system hands it, by the rules of the system's own splitter for a
// program's command line (the one a wide-character program calls), so that
// every command line gives the same words as it always did without loading
// the shell library that holds that splitter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace startlets {

// The words after the program name:
//  - the program name ends at the next double quote when it starts with
//    one (nothing escapes it; the quote is dropped, and the text right
//    after it begins the first argument), else at the first space or tab;
//    a line that starts with a blank has an empty program name;
//  - then blanks (spaces and tabs) separate the arguments outside quotes;
//  - backslashes are literal except before a double quote: 2n of them give
//    n and the quote opens or closes a quoted part; 2n+1 give n and a
//    literal quote;
//  - quotes that follow each other count together: in a row of quotes
//    (after the first, which opens or closes as above), every third one
//    from where quoting began gives a literal quote and ends quoting, and a
//    row that ends just after two (an opening quote and one more) leaves
//    quoting off: "" is an empty word, """ a quote, "a""b c" gives a"b
//    and c.
// An empty line gives no arguments (the system would give the program's
// path as its name alone).
std::vector<std::u16string> programArguments(std::u16string_view commandLine);

}  // namespace startlets
