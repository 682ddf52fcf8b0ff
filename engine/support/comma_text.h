// The comma text of a string list: the one codec of the variables handed to plug-in libraries
// and installer runs and of a dialog's rule lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wyx::support {

// Entries joined by ",". An entry holding a character 1..32 (space included), a double quote or
// a comma is written between double quotes with every inner quote doubled; other entries,
// empty ones included, are written as they are, except that a list of one empty entry is
// written as "" (so it reads back as one entry, not none).
std::string JoinCommaText(const std::vector<std::string>& entries);
// The same rule with another delimiter in place of the comma (the file search joins by "|").
std::string JoinDelimitedText(const std::vector<std::string>& entries, char delimiter);

// Grammar (blank = a character 1..32):
//   text    = blank* [entry (blank* ["," blank*] entry)*] ; a final "," adds an empty entry
//   entry   = quoted | plain
//   quoted  = '"' (any but '"' | '""')* ['"']        ; runs to the end when unclosed
//   plain   = (any but blank and ",")*
// Text right after a closing quote starts the next entry.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace wyx::support
