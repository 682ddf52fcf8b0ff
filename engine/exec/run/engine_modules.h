// The files that go beside the engine wherever it goes: its run-time modules (windows, the
// installer, web downloads), the installer's executor, the plug-in host and the emulated .NET
// tools. wyxpack ships them beside a setup, and the product cache keeps them beside the cached
// engine that maintains the product.
#pragma once

namespace wyx::exec {

inline constexpr const char* kEngineModules[] = {"wyxqt.so", "wyxmsi.so", "wyxmsiexec", "wyxnet.so", "wyxplug", "wyxdotnet"};

}  // namespace wyx::exec
