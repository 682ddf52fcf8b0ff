// GUIDs: new random ones, and the installer's packed form, the names of its registry keys for
// products, packages and components, shared by the installer stand-in and the engine.
#pragma once

#include <string>
#include <string_view>

namespace wyx::win {

// "{12345678-ABCD-...}" (the registry form, hex digits of either case) -> 32 upper-case hex
// digits: each of the first three groups reversed, then every byte of the last two groups with
// its two digits swapped; no braces or dashes. Upper case because the installer names its keys
// so and UnpackGuid must give back the product code it registered. Empty for any text that is
// not a braced GUID.
std::string PackGuid(std::string_view guid);
// The inverse: a braced, upper-case GUID; empty for a text that is not 32 hex digits.
std::string UnpackGuid(std::string_view packed);
bool IsBracedGuid(std::string_view text);

// A new random (version 4) GUID in registry form, upper case: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// Throws Error when the system has no random source.
std::string NewGuidString();

}  // namespace wyx::win
