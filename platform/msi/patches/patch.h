// Patch packages of the stand-in installer.
//
// A ".msp" here is a package database (written through libmsi) built for this installer:
//   summary  PID_TEMPLATE   the target product code ("{...}"; several are separated by ";")
//            PID_REVNUMBER  the patch code ("{...}")
//            PID_SUBJECT    "Patch of <product name>"
//   table    PatchFile      (`File` CHAR(72) key, `FileSize` LONG): the File keys of the target
//                           package whose content the patch replaces
//   table    PatchProperty  (`Property` CHAR(72) key, `Value` CHAR(0)): "ProductVersion" (the
//                           version after the patch), "PatchCode", "BaseVersion" (the version
//                           the patch was made against)
//   stream   patch.cab      a cabinet with one entry per PatchFile row, named by its File key
// MsiApplyPatch replaces those files of the installed product (found through the product's
// cached package and the folders its install chose), sets the product's version and keeps
// the patch code in the product's InstallProperties ("Patches", the codes separated by ";").
// Files that the newer build adds or drops are not carried by a patch: a new install brings them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wyx::win {
class FileSystem;
}

namespace wyx::msi {

// Makes a patch from two builds of one product (Windows paths of the machine, or native ones):
// every file whose
// content differs between the builds' cabinets goes in. Answers ERROR_SUCCESS, or a failure code
// with the reason in `error` (packages of different products, a package that cannot be read,
// no changed file). `skipped` gets the File keys the newer build adds, which a patch cannot carry.
uint32_t CreatePatch(const win::FileSystem& machine, std::string_view oldPackage, std::string_view newPackage,
                     std::string_view patchPath, std::string& error, std::vector<std::string>* skipped = nullptr);

}  // namespace wyx::msi
