// The wrapper library's bytes, taken into the engine's read-only data at build time (the file
// WYX_IIS_WRAPPER_FILE names), so that a setup needs no file beside the engine for it.
#include "apps/wyxstub/carried_iis_wrapper.h"

asm(".section .rodata\n"
    ".balign 16\n"
    ".globl wyx_carried_iis_wrapper_begin, wyx_carried_iis_wrapper_end\n"
    ".hidden wyx_carried_iis_wrapper_begin, wyx_carried_iis_wrapper_end\n"
    ".type wyx_carried_iis_wrapper_begin, @object\n"
    "wyx_carried_iis_wrapper_begin:\n"
    ".incbin \"" WYX_IIS_WRAPPER_FILE "\"\n"
    "wyx_carried_iis_wrapper_end:\n"
    // Its size, so that a listing of the engine's symbols shows how much of the image it is.
    ".size wyx_carried_iis_wrapper_begin, wyx_carried_iis_wrapper_end - wyx_carried_iis_wrapper_begin\n"
    ".previous\n");

extern "C" const unsigned char wyx_carried_iis_wrapper_begin[];
extern "C" const unsigned char wyx_carried_iis_wrapper_end[];

namespace wyx::stub {

std::span<const unsigned char> CarriedIisWrapper() {
  return {wyx_carried_iis_wrapper_begin, static_cast<std::size_t>(wyx_carried_iis_wrapper_end -
                                                                  wyx_carried_iis_wrapper_begin)};
}

}  // namespace wyx::stub
