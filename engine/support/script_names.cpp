// File names, dialog files and source references of script lines.
#include "engine/support/script_names.h"

#include "platform/win/text.h"

namespace wyx::support {

bool IsValidFileName(std::string_view text) {
  size_t cut = text.find_last_of("\\:");
  std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
  return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

std::string DialogFileName(std::string_view supportDir, std::string_view name) {
  return std::string(supportDir) + std::string(name) + ".dfm";
}

// The first "*" separates file and line, as the compiler writes them: a name holding a "*" of
// its own gives a shorter name and a line that is no number.
std::string SourceReferenceFile(std::string_view reference) {
  size_t star = reference.find('*');
  if (star == std::string_view::npos) return "";
  std::string_view file = reference.substr(0, star);
  size_t cut = file.find_last_of("\\/:");
  if (cut != std::string_view::npos) file = file.substr(cut + 1);
  size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file);
}

int SourceReferenceLine(std::string_view reference) {
  size_t star = reference.find('*');
  if (star == std::string_view::npos) return 0;
  return win::TryParseInt32(reference.substr(star + 1)).value_or(0);
}

}  // namespace wyx::support
