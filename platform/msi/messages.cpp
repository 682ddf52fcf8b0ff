// The system's message texts of the result codes the installer calls answer, as the message
// table of the system hands them out.
#include <utility>

#include "platform/msi/msi.h"

namespace wyx::msi {

namespace {

// Pairs each listed result code with its text. The texts keep the two spaces some of them put
// between sentences, since callers get them back unchanged; the closing CR LF is not stored here
// but added on lookup. The order of the entries does not matter to FormatSystemMessage, which
// scans from the start, so a new code can go anywhere, and a code listed twice would answer with
// its first text.
const std::pair<uint32_t, const char*> kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_INSTALL_SERVICE_FAILURE,
     "The Windows Installer Service could not be accessed. This can occur if the Windows Installer is not "
     "correctly installed. Contact your support personnel for assistance."},
    {ERROR_INSTALL_USEREXIT, "User cancelled installation."},
    {ERROR_INSTALL_FAILURE, "Fatal error during installation."},
    {ERROR_INSTALL_SUSPEND, "Installation suspended, incomplete."},
    {ERROR_UNKNOWN_PRODUCT, "This action is only valid for products that are currently installed."},
    {ERROR_UNKNOWN_FEATURE, "Feature ID not registered."},
    {ERROR_UNKNOWN_COMPONENT, "Component ID not registered."},
    {ERROR_UNKNOWN_PROPERTY, "Unknown property."},
    {ERROR_INVALID_HANDLE_STATE, "Handle is in an invalid state."},
    {ERROR_BAD_CONFIGURATION, "The configuration data for this product is corrupt.  Contact your support personnel."},
    {ERROR_INDEX_ABSENT, "Component qualifier not present."},
    {ERROR_INSTALL_SOURCE_ABSENT,
     "The installation source for this product is not available.  Verify that the source exists and that you "
     "can access it."},
    {ERROR_PRODUCT_UNINSTALLED, "Product is uninstalled."},
    {ERROR_BAD_QUERY_SYNTAX, "SQL query syntax invalid or unsupported."},
    {ERROR_INVALID_FIELD, "Record field does not exist."},
    {ERROR_INSTALL_ALREADY_RUNNING,
     "Another installation is already in progress.  Complete that installation before proceeding with this "
     "install."},
    {ERROR_INSTALL_PACKAGE_OPEN_FAILED,
     "This installation package could not be opened.  Verify that the package exists and that you can access "
     "it, or contact the application vendor to verify that this is a valid Windows Installer package."},
    {ERROR_INSTALL_PACKAGE_INVALID,
     "This installation package could not be opened.  Contact the application vendor to verify that this is a "
     "valid Windows Installer package."},
    {ERROR_INSTALL_LOG_FAILURE,
     "Error opening installation log file. Verify that the specified log file location exists and that you can "
     "write to it."},
    {ERROR_INSTALL_TRANSFORM_FAILURE, "Error applying transforms.  Verify that the specified transform paths are valid."},
    {ERROR_FUNCTION_NOT_CALLED, "Function could not be executed."},
    {ERROR_FUNCTION_FAILED, "Function failed during execution."},
    {ERROR_INVALID_TABLE, "Invalid or unknown table specified."},
    {ERROR_DATATYPE_MISMATCH, "Data supplied is of wrong type."},
    {ERROR_UNSUPPORTED_TYPE, "Data of this type is not supported."},
    {ERROR_CREATE_FAILED, "The Windows Installer service failed to start.  Contact your support personnel."},
    {ERROR_INSTALL_TEMP_UNWRITABLE,
     "The Temp folder is on a drive that is full or is inaccessible. Free up space on the drive or verify that "
     "you have write permission on the Temp folder."},
    {ERROR_INSTALL_PLATFORM_UNSUPPORTED,
     "This installation package is not supported by this processor type. Contact your product vendor."},
    {ERROR_PATCH_PACKAGE_OPEN_FAILED,
     "This update package could not be opened.  Verify that the update package exists and that you can access "
     "it, or contact the application vendor to verify that this is a valid Windows Installer update package."},
    {ERROR_PATCH_PACKAGE_INVALID,
     "This update package could not be opened.  Contact the application vendor to verify that this is a valid "
     "Windows Installer update package."},
    {ERROR_PRODUCT_VERSION,
     "Another version of this product is already installed.  Installation of this version cannot continue.  To "
     "configure or remove the existing version of this product, use Add/Remove Programs on the Control Panel."},
    {ERROR_INVALID_COMMAND_LINE,
     "Invalid command line argument.  Consult the Windows Installer SDK for detailed command line help."},
    {ERROR_SUCCESS_REBOOT_INITIATED,
     "The requested operation completed successfully.  The system will be restarted so the changes can take "
     "effect."},
    {ERROR_PATCH_TARGET_NOT_FOUND,
     "The upgrade cannot be installed by the Windows Installer service because the program to be upgraded may "
     "be missing, or the upgrade may update a different version of the program. Verify that the program to be "
     "upgraded exists on your computer and that you have the correct upgrade."},
    {ERROR_UNKNOWN_PATCH, "The update is not applied to this product."},
    {ERROR_SUCCESS_REBOOT_REQUIRED,
     "The requested operation is successful.  Changes will not be effective until the system is rebooted."},
};

}  // namespace

// Scans kMessages from the start and answers the text of the first entry whose code matches, with
// CR LF appended: code 5 gives "Access is denied." followed by CR LF, 19 characters in all. A code
// with no entry, such as 4, answers the empty string without CR LF, so an empty answer is how a
// caller tells that no text exists.
std::string FormatSystemMessage(uint32_t code) {
  // ERROR_SUCCESS has an entry too, so code 0 answers "The operation completed successfully." with
  // CR LF, not an empty string.
  for (const auto& [c, text] : kMessages)
    if (c == code) return std::string(text) + "\r\n";
  // Nothing is appended for an unknown code: the empty answer carries no CR LF, unlike every text
  // found above, so the caller's output for such a code stays empty.
  return {};
}

}  // namespace wyx::msi
