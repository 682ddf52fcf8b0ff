// The script's way to the installer: the queue of installer properties for the next installer
// run with its log, and the commands that run the package or its patch ("Apply Changes", "Apply
// Patch", "Install Files", "Is MSI Setup Installed", "Transform Instance", "Save Feature
// Selections", "Load Feature Selections"). The registration of the product afterwards is in
// install_registration.h.
#pragma once

#include <string>
#include <string_view>

namespace wyx::exec {

class SetupRun;
class CommandContext;

// Hands one property to the installer port's queue: the next installer run writes it into the
// package.
void QueueMsiProperty(SetupRun& run, const std::string& name, const std::string& value);
// Appends one line to the run's PropertyLog (productRun.PropertyLog), its line breaks encoded
// as "$NEWLINE$" so that the .par file keeps one entry a line.
void LogQueuedProperty(SetupRun& run, std::string_view line);
// QueueMsiProperty, then LogQueuedProperty of the name and of the value: how every property of
// a script line goes to the installer.
void QueueLoggedProperty(SetupRun& run, const std::string& name, const std::string& value);

// The header id's mark of a tracked line: "A" + header := "TRUE", queued and logged. Raises the
// script's "Unable to obtain command headers. Please rebuild your project." when the line has
// no header id. Returns the header id.
std::string MarkTrackedLine(CommandContext& context);

// The original setup sources, as "Apply Changes" and the plug-in runner look for them.
// The folder of the installed product's setup, from its uninstall entry ("" when there is none
// or it cannot be read): under HKLM when ALLUSERS is true or on Windows 9x, else under HKCU.
std::string PreviousSourcesFolder(SetupRun& run);
// Whether `folder` holds the product marker, a file named like the run's product code.
bool HasProductMarker(SetupRun& run, const std::string& folder);
// Asks with the folder browser for the original sources until a chosen folder holds the marker
// (itself or its "data\" subfolder, which then becomes DataFolder and MediaRoot); false when
// the user gave up. A silent run never asks.
bool LocateSources(CommandContext& context);

// The package the run was started for (SUPPORTDIR + base name + ".msi") and the patch beside
// it (same folder and base name, ".msp").
std::string RunPackagePath(const SetupRun& run);
std::string RunPatchPath(const SetupRun& run);

}  // namespace wyx::exec
