// The IIS wrapper library that wyxstub carries inside its own image, as bytes, for the IIS
// commands to write out into the support folder when the machine runs IIS 7 or later.
#pragma once

#include <span>

namespace wyx::stub {

std::span<const unsigned char> CarriedIisWrapper();

}  // namespace wyx::stub
