// The package rows of Create File Type and Advertised File Type: the classes keys, or the ProgId, Extension and Verb rows.
#include "apps/wyxpack/tracked_planner.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "engine/script/tracked_lines.h"
#include "engine/script/variable_manager.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyxpack::planning {

namespace fs = std::filesystem;
namespace ws = wyx::script;

// Writes up to four registry keys under Software\Classes with root -1: ".ext" names the ProgId,
// the ProgId holds parameter 3, its shell\open\command runs the quoted program with "%1", and
// DefaultIcon is written only when parameter 5 is given. The values are references to the line's
// values, not literal texts.
void LinePlanner::CreateFileType() {
  const std::string& ext = Raw(2);
  if (ext.empty() || ext[0] == '.' || ext.find_first_of("\\/ ") != std::string::npos)
    Fail("the extension \"" + ext + "\" (parameter 2) must be given without its dot, blanks or separators");
  if (Raw(1).empty() || Raw(4).empty()) Fail("the ProgId (parameter 1) and the program (parameter 4) must not be empty");
  Component(component_, kRootFolder);
  const std::string classes = "Software\\Classes\\";
  // The suffixes _1 to _4 keep one line's Registry keys apart, all of them named from its header.
  Add("Registry", {"R" + header_ + "_1", "-1", classes + "." + Reference(P(2)), "", Reference(P(1)), component_});
  Add("Registry", {"R" + header_ + "_2", "-1", classes + Reference(P(1)), "", Reference(P(3)), component_});
  Add("Registry", {"R" + header_ + "_3", "-1", classes + Reference(P(1)) + "\\shell\\open\\command", "",
                   "\"" + Reference(P(4)) + "\" \"%1\"", component_});
  if (!Raw(5).empty())
    Add("Registry", {"R" + header_ + "_4", "-1", classes + Reference(P(1)) + "\\DefaultIcon", "", Reference(P(5)), component_});
}

// Unlike Create File Type, these rows hold the literal parameter texts. The Verb row is "open"
// with sequence 1, menu text "&Open" and the quoted argument "%1".
void LinePlanner::AdvertisedFileType() {
  const std::string& progId = Literal(1, "ProgId");
  const std::string& ext = Literal(2, "extension");
  if (progId.empty() || ext.empty() || ext[0] == '.') Fail("the ProgId (parameter 1) and the extension without its dot (parameter 2) must not be empty");
  const std::string& program = Literal(4, "program's File key");
  if (program.empty()) Fail("the program's File key (parameter 4) is empty");
  Add("ProgId", {progId, "", "", Literal(3, "description"), "", ""});
  // The component and feature are the program's, found in the package when it is written.
  Add("Extension", {ext, kFileComponent + program, progId, "", kFileFeature + program});
  Add("Verb", {ext, "open", "1", "&Open", "\"%1\""});
}

}  // namespace wyxpack::planning
