// Small routines the script commands share: text splitting, GUIDs, dialog file names, source
// references, registry values read by one path, process and service queries, file sizes and
// version parts, the removable-medium test and library registration. Each is a plain function;
// all but TakeVersionPart answer failures with their neutral value (false, 0, -1, "").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "platform/win/guid.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"

namespace wyx::support {

// --- texts and names (positions 1-based) ---

struct SplitResult {
  std::string head;
  std::string tail;
  bool operator==(const SplitResult&) const = default;
};
// head: the text before the first separator, tail: everything after it; without the separator
// (or with an empty one) the head is the whole text and the tail empty.
SplitResult SplitAtFirst(std::string_view text, std::string_view separator);
// Position of the last occurrence of c, 0 when absent.
int LastCharPos(char c, std::string_view text);
// The name after the last "\" or ":" holds none of \ / : * ? " < > |.
bool IsValidFileName(std::string_view text);
// supportDir (SUPPORTDIR, with its trailing backslash) + name + ".dfm".
std::string DialogFileName(std::string_view supportDir, std::string_view name);

// --- GUIDs ---

// A new random (version 4) GUID in registry form, upper case (platform/win's); its packed form,
// the name of the installer's registry keys, is win::PackGuid.
using win::NewGuidString;

// --- source references ("<authoring file path>*<line number>") ---

// The file name, without folder and extension, of the part before the first "*"; "" without "*".
std::string SourceReferenceFile(std::string_view reference);
// The whole number after the first "*"; 0 without "*" or when it is not a number.
int SourceReferenceLine(std::string_view reference);

// --- registry values by path: "KEY\...\VALUE", the key opened in the machine's registry view ---

// The raw bytes of the value; nullopt when the path has no backslash, the key or value is
// missing, the value's type differs from requiredType or the store cannot be used (which
// leaves a trace line).
std::optional<std::string> ReadRegistryValueRaw(const Machine& machine, win::RootKey rootKey, std::string_view path,
                                                uint32_t requiredType);
// A REG_MULTI_SZ as one text: its raw bytes without the very last one (the items stay separated
// by NUL and the text ends with the last item's NUL). "" when missing or empty.
std::string ReadRegistryMultiString(const Machine& machine, win::RootKey rootKey, std::string_view path);
// A REG_BINARY as a text holding its raw bytes; "" when missing.
std::string ReadRegistryBinary(const Machine& machine, win::RootKey rootKey, std::string_view path);

// --- processes and services ---

// A running process's executable file name equals exeName without ASCII letter case (/proc).
bool IsProcessRunning(std::string_view exeName);
// 1 stopped .. 7 paused from the emulated service table; -1 for an unknown service, another
// computer or a store that cannot be used (which leaves a trace line). An empty machine is this
// computer.
int GetServiceState(win::Root& root, std::string_view machine, std::string_view serviceName);

// --- files and versions ---

// Size of the first entry that matches the path (a pattern may hold wildcards), 0 when none.
uint64_t GetFileSize64(const win::FileSystem& files, std::string_view path);
// Takes the next part of a version text: "" gives 0; a text with "." gives the number before
// the first "." and loses it and the dot; a text without "." gives its number (0 when it is
// none) and becomes "". A part before a dot that is not a number raises ConversionError.
int32_t TakeVersionPart(std::string& version);
// The drive of exeDir (EXEDIR) is not a fixed drive and the folder no longer exists.
bool IsRemovableMediaGone(const win::FileSystem& files, std::string_view exeDir);

// --- library registration ---

// By the extension of the Windows path, without letter case: ".tlb" -> RegisterTypeLibrary,
// ".exe" -> RegisterServerExe, anything else -> RegisterServerDll. Any failure gives false.
// The engine's own current folder never changes.
bool RegisterLibraryFile(win::Root& root, std::string_view path, bool doRegister);
// Type libraries are not supported by this platform: always false.
bool RegisterTypeLibrary(win::Root& root, std::string_view path, bool doRegister);
// Starts the program with " /regserver" (" /unregserver") in its own folder as its working
// folder, without waiting; true once started, false when it cannot be started.
bool RegisterServerExe(win::Root& root, std::string_view path, bool doRegister);
// Loads the shared object by its absolute host path and calls "DllRegisterServer" (or
// "DllUnregisterServer") once: true when it returns a success code (>= 0). False when the
// library or the entry cannot be found or the call fails. The library is always freed.
bool RegisterServerDll(win::Root& root, std::string_view path, bool doRegister);

}  // namespace wyx::support
