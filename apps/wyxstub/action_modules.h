// The installation actions of wyxstub, kept in two modules loaded at run time beside the engine:
// wyxmsi.so, the installer run (libmsi, libgcab and glib), and wyxnet.so, the web downloads
// (libcurl). The ports filled here load their module at the first call that needs it, so a run
// that installs nothing and downloads nothing maps none of those libraries.
#pragma once

#include <memory>
#include <string>

#include "engine/exec/run/ports.h"

namespace wyx::stub {

inline constexpr const char* kInstallerModuleName = "wyxmsi.so";
inline constexpr const char* kInstallerModuleEntry = "wyx_make_installer_port";
using InstallerModuleEntry = void (*)(std::shared_ptr<exec::InstallerPort>* port);

inline constexpr const char* kDownloadModuleName = "wyxnet.so";
inline constexpr const char* kDownloadModuleEntry = "wyx_make_download_port";
using DownloadModuleEntry = void (*)(std::shared_ptr<exec::DownloadPort>* port);

// The installer port over the module at `modulePath`. Clearing the run flags, queueing
// properties and the new-instance mode load nothing: they are kept and handed to the module's
// port, in order, when it loads. A module that cannot be loaded fails each installer run with its reason.
std::shared_ptr<exec::InstallerPort> MakeLoadingInstallerPort(std::string modulePath);
// The download port over the module at `modulePath`. Before its first download it answers as
// the module's port would then (the lightweight downloader in use). A module that cannot be
// loaded fails each download, its reason written to the trace log and, once, to stderr.
std::shared_ptr<exec::DownloadPort> MakeLoadingDownloadPort(std::string modulePath);

// Sets the installer and download ports over the modules beside the engine's image.
void FillActionModulePorts(exec::Ports& ports);

}  // namespace wyx::stub
