// wyxnet.so: the web media downloads of wyxstub, loaded by the engine at its first download
// (apps/wyxstub/action_modules.cpp).
#include "actions/grab_media.h"
#include "apps/wyxstub/action_modules.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) void wyx_make_download_port(
    std::shared_ptr<wyx::exec::DownloadPort>* port) {
  *port = std::make_shared<wyx::actions::TGrabMedia>();
}
// The engine calls the entry through this type.
static_assert(std::is_same_v<decltype(&wyx_make_download_port), wyx::stub::DownloadModuleEntry>);
