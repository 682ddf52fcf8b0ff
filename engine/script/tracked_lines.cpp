// The passed parameters of every tracked command and the names of their installer properties.
#include "engine/script/tracked_lines.h"

#include <array>

#include "platform/win/text.h"

namespace wyx::script {

namespace {

struct Entry {
  std::string_view command;
  std::span<const int> parameters;
  bool onlyWithVariables;
};

constexpr std::array<int, 3> kRegistry = {3, 4, 5};
constexpr std::array<int, 5> kFileType = {1, 2, 3, 4, 5};
constexpr std::array<int, 1> kFirst = {1};
// Value n of a shortcut line is the nth number listed here, so the values 1 to 4 carry parameters
// 3, 1, 5 and 6 in that order.
constexpr std::array<int, 4> kShortcut = {3, 1, 5, 6};
constexpr std::array<int, 2> kCopyMove = {1, 3};
constexpr std::array<int, 4> kIni = {1, 4, 5, 6};
constexpr std::array<int, 1> kSecond = {2};
constexpr std::array<int, 1> kThird = {3};
constexpr std::array<int, 2> kControlService = {1, 2};
constexpr std::array<int, 1> kFourth = {4};
// Parameter 6 comes last, so it is passed as value 9, after parameter 15 as value 8.
constexpr std::array<int, 9> kInstallService = {2, 4, 5, 9, 10, 13, 14, 15, 6};

// Both shortcut commands share one parameter list, and the two commands with an empty span pass
// nothing.
constexpr std::array<Entry, 16> kEntries = {{
    {"Write Registry", kRegistry, true},
    {"Create File Type", kFileType, false},
    {"Advertised File Type", {}, false},
    {"Create Folder", kFirst, false},
    {"Create Shortcut", kShortcut, false},
    {"Advertised Shortcut", kShortcut, false},
    {"Copy/Move Local Files", kCopyMove, false},
    {"Delete Files", kFirst, false},
    {"Edit INI File", kIni, false},
    {"Set Environment", kSecond, false},
    {"Install Assembly", kThird, false},
    {"Control Service", kControlService, false},
    {"Create ODBC DSN", {}, false},
    {"Install ODBC Driver", kFourth, false},
    {"Install Service", kInstallService, false},
    {"Install Files", kThird, false},
}};

}  // namespace

// A linear scan compares names exactly and returns the first match; a command not in the table
// gets an empty span and onlyWithVariables false.
TrackedPasses TrackedPassesOf(std::string_view command) {
  for (const Entry& e : kEntries)
    if (e.command == command) return {e.parameters, e.onlyWithVariables};
  return {};
}

std::string TrackedSwitchProperty(std::string_view header) { return "A" + std::string(header); }

// For example, header "X12" and n 3 give "PX12_3".
std::string TrackedValueProperty(std::string_view header, int n) {
  return "P" + std::string(header) + "_" + std::to_string(n);
}

// substr(0, 6) takes the whole name when it is shorter, so a name such as "Tool" gives
// "Tool~1|Tool".
std::string ShortcutShortLongName(std::string_view name) {
  return std::string(win::Trim(name.substr(0, 6))) + "~1|" + std::string(name);
}

}  // namespace wyx::script
