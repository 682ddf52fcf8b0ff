// The authority parse that keeps user names and passwords out of every shown address.
#include "actions/web_address.h"

namespace wyx::actions {
namespace {

// Where the authority starts: after the "://" that ends the scheme (even a misspelt scheme, so
// "1http://u:p@h" still shows no password), after a leading "//", else at the start.
size_t AuthorityStart(std::string_view a) {
  const size_t mark = a.find("://");
  if (mark != std::string_view::npos && a.find_first_of("/?#") == mark + 1) return mark + 3;
  return a.substr(0, 2) == "//" ? 2 : 0;
}

}  // namespace

AddressParts SplitAddressUserInfo(std::string_view address) {
  AddressParts parts;
  const size_t start = AuthorityStart(address);
  size_t end = address.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = address.size();
  const std::string_view authority = address.substr(start, end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    parts.withoutUserInfo = std::string(address);
    return parts;
  }
  parts.hadUserInfo = true;
  parts.userInfo = std::string(authority.substr(0, at));
  parts.withoutUserInfo = std::string(address.substr(0, start)) + std::string(address.substr(start + at + 1));
  return parts;
}

std::string AddressWithoutUserInfo(std::string_view address) { return SplitAddressUserInfo(address).withoutUserInfo; }

}  // namespace wyx::actions
