// The maker's web addresses and the program's file version, shared by the information page,
// the update check, the link labels and the printed statement's page header.
#pragma once

#include <string>
#include <string_view>

namespace vtm::core {

// The maker's web site (scheme and host), one fixed setting of the program.
inline constexpr const char* kMakerWebAddress = "https://www.brenlow.example";
// The text sent as the version when the build carries none.
inline constexpr const char* kNoVersionInformation = "No version information found";

std::string HomePageUrl();  // the web site + "/index.html"
// The web site + "/sc/update/update.php?user_version=" + the version, query-encoded.
std::string UpdatePageUrl(std::string_view version);
// Percent-encoding of a query value: unreserved characters stay, every other byte is %XX.
std::string EncodeQueryValue(std::string_view value);

// The running program's file version, as the build stamped it ("10.1.30.190").
std::string AppFileVersion();
// The version text for a build stamp: the stamp, or kNoVersionInformation when it is empty.
std::string FileVersionText(std::string_view stamp);

}  // namespace vtm::core
