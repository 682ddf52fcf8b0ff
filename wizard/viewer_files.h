// The viewer files of dialogs: readme and licence texts, the index page and the movie, looked
// for in the support folder under language-suffixed names first, with the engine's help texts
// when none exists.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/paths.h"

namespace wyx::wizard {

struct ViewerHelpTexts;

enum class ViewerKind { Readme, License, RichReadme, RichLicense, Index, Movie };

struct ViewerContent {
  bool found = false;
  std::string path;       // the file found (Windows path), "" when none
  std::string host_path;  // the same on the host
  std::string text;       // its text (a rich-text file as plain text), or the help text
};

// The names tried, in order, for a kind; L is the current language ("" gives a name with two
// dots in a row, which is looked for and never found).
std::vector<std::string> ViewerFileNames(ViewerKind kind, std::string_view language);
ViewerContent LoadViewerFile(const win::FileSystem& files, std::string_view support_folder, std::string_view language,
                             ViewerKind kind, const ViewerHelpTexts& help);

// The text of a rich-text document: groups of destinations dropped, control words removed,
// \par and \line as line breaks, \'hh as the code page's character, \uN as its character.
std::string RtfToText(std::string_view rtf);

}  // namespace wyx::wizard
