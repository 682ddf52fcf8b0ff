// Addresses as they may be shown: the user part ("user:password@") of an address's authority
// taken out by the generic URI syntax, whatever else the address looks like.
#pragma once

#include <string>
#include <string_view>

namespace wyx::actions {

struct AddressParts {
  std::string withoutUserInfo;  // the address with its user part and its "@" taken out
  std::string userInfo;         // the user part as written (still percent-encoded)
  bool hadUserInfo = false;     // an "@" closed a user part, even an empty one
};

// Splits the user part off an address. The authority follows "scheme://" or "//"; an address
// without either (as a user types "user:pw@host/file") starts with its authority. The
// authority ends at the first "/", "?" or "#", and since a user part may hold no "@" of its
// own, the last "@" inside the authority closes it ("user:sec@ret@host" has the host "host").
AddressParts SplitAddressUserInfo(std::string_view address);

// The address with no user part: what a trace line or a message may show.
std::string AddressWithoutUserInfo(std::string_view address);

}  // namespace wyx::actions
