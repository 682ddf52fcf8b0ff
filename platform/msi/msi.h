// The installer service the engine calls: the package database (tables, views with bound `?`
// parameters, records, summary information, commit) and the install service (install, remove,
// reinstall, advertise, patch, product queries, the external UI and the installer log), under
// the names of the Windows Installer functions they stand in for.
//
// Paths handed to these calls are Windows paths (drive letters, backslashes) of a machine: the
// database calls that take a path are given the machine's file system (its drive map), and the
// install service works on the machine it was made for. A native absolute path counts as a Z:
// path, as everywhere in the stand-ins; without a machine only native and Z: paths work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/registry.h"

namespace wyx::win {
class FileSystem;
}

namespace wyx::msi {

// ---------------------------------------------------------------------------------------------
// Result codes (Win32 and installer errors with their Windows numbers).
enum : uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_WRITE_FAULT = 29,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_OPEN_FAILED = 110,
  ERROR_DISK_FULL = 112,
  ERROR_BAD_PATHNAME = 161,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_CANCELLED = 1223,
  ERROR_INSTALL_SERVICE_FAILURE = 1601,
  ERROR_INSTALL_USEREXIT = 1602,
  ERROR_INSTALL_FAILURE = 1603,
  ERROR_INSTALL_SUSPEND = 1604,
  ERROR_UNKNOWN_PRODUCT = 1605,
  ERROR_UNKNOWN_FEATURE = 1606,
  ERROR_UNKNOWN_COMPONENT = 1607,
  ERROR_UNKNOWN_PROPERTY = 1608,
  ERROR_INVALID_HANDLE_STATE = 1609,
  ERROR_BAD_CONFIGURATION = 1610,
  ERROR_INDEX_ABSENT = 1611,
  ERROR_INSTALL_SOURCE_ABSENT = 1612,
  ERROR_PRODUCT_UNINSTALLED = 1614,
  ERROR_BAD_QUERY_SYNTAX = 1615,
  ERROR_INVALID_FIELD = 1616,
  ERROR_INSTALL_ALREADY_RUNNING = 1618,
  ERROR_INSTALL_PACKAGE_OPEN_FAILED = 1619,
  ERROR_INSTALL_PACKAGE_INVALID = 1620,
  ERROR_INSTALL_LOG_FAILURE = 1622,
  ERROR_INSTALL_TRANSFORM_FAILURE = 1624,
  ERROR_FUNCTION_NOT_CALLED = 1626,
  ERROR_FUNCTION_FAILED = 1627,
  ERROR_INVALID_TABLE = 1628,
  ERROR_DATATYPE_MISMATCH = 1629,
  ERROR_UNSUPPORTED_TYPE = 1630,
  ERROR_CREATE_FAILED = 1631,
  ERROR_INSTALL_TEMP_UNWRITABLE = 1632,
  ERROR_INSTALL_PLATFORM_UNSUPPORTED = 1633,
  ERROR_PATCH_PACKAGE_OPEN_FAILED = 1635,
  ERROR_PATCH_PACKAGE_INVALID = 1636,
  ERROR_PRODUCT_VERSION = 1638,
  ERROR_INVALID_COMMAND_LINE = 1639,
  ERROR_SUCCESS_REBOOT_INITIATED = 1641,
  ERROR_PATCH_TARGET_NOT_FOUND = 1642,
  ERROR_UNKNOWN_PATCH = 1647,
  ERROR_SUCCESS_REBOOT_REQUIRED = 3010,
};

// The system's message text of a result code, as FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM)
// hands it out: the sentence(s) followed by CR LF. Empty for a code without a text.
std::string FormatSystemMessage(uint32_t code);

// ---------------------------------------------------------------------------------------------
// Handles. 0 is no handle. A handle names a database, view, record or summary object; every
// handle is closed with MsiCloseHandle. Handles are process-wide and may be used from any
// thread (one object is never used by two threads at once).
using MSIHANDLE = uint32_t;

uint32_t MsiCloseHandle(MSIHANDLE handle);
// Closes every open handle (a test's clean slate); answers how many were open.
uint32_t MsiCloseAllHandles();

// Closes its handle when it goes out of scope.
class PMSIHANDLE {
 public:
  PMSIHANDLE() = default;
  PMSIHANDLE(MSIHANDLE h) : h_(h) {}  // NOLINT: converts as the SDK's wrapper does
  ~PMSIHANDLE() { if (h_) MsiCloseHandle(h_); }
  PMSIHANDLE(const PMSIHANDLE&) = delete;
  PMSIHANDLE& operator=(const PMSIHANDLE&) = delete;
  PMSIHANDLE& operator=(MSIHANDLE h) {
    if (h_ && h_ != h) MsiCloseHandle(h_);
    h_ = h;
    return *this;
  }
  operator MSIHANDLE() const { return h_; }  // NOLINT
  MSIHANDLE* operator&() { return &h_; }      // for out parameters; the old handle must be 0
  MSIHANDLE release() { MSIHANDLE h = h_; h_ = 0; return h; }

 private:
  MSIHANDLE h_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The package database.

// MsiOpenDatabase persist modes. A path given instead opens the package read-only and writes the
// result to that file on commit (MSIDBOPEN_CREATE-like output database).
enum MsiDbPersist : int {
  MSIDBOPEN_READONLY = 0,  // no changes possible
  MSIDBOPEN_TRANSACT = 1,  // changes land on MsiDatabaseCommit
  MSIDBOPEN_DIRECT = 2,    // changes land on MsiDatabaseCommit (libmsi has no write-through)
  MSIDBOPEN_CREATE = 3,    // a new, empty database
  MSIDBOPEN_CREATEDIRECT = 4,
};

// Opens the database of a package. ERROR_OPEN_FAILED for a missing file, a file that is no
// package database or a damaged one; ERROR_INVALID_PARAMETER for an unknown mode.
uint32_t MsiOpenDatabase(const win::FileSystem& machine, std::string_view databasePath, int persist,
                         MSIHANDLE* database);
// The same for a native (or Z:) path, which needs no machine.
uint32_t MsiOpenDatabase(std::string_view databasePath, int persist, MSIHANDLE* database);
// Writes the changes made since the open (or the last commit) into the file: to a temporary file
// beside it, then renamed over it, so a failed commit leaves the old file whole.
uint32_t MsiDatabaseCommit(MSIHANDLE database);
// Opens a view of an SQL statement of the installer's dialect (SELECT, INSERT, UPDATE, DELETE,
// CREATE TABLE ...) with `?` markers for the values bound by MsiViewExecute.
// ERROR_BAD_QUERY_SYNTAX for a statement libmsi does not take.
uint32_t MsiDatabaseOpenView(MSIHANDLE database, std::string_view query, MSIHANDLE* view);
// Runs the view; `params` (0 for none) gives the values of the `?` markers in order.
uint32_t MsiViewExecute(MSIHANDLE view, MSIHANDLE params);
// The next row of an executed SELECT view as a record; ERROR_NO_MORE_ITEMS after the last.
uint32_t MsiViewFetch(MSIHANDLE view, MSIHANDLE* record);
// Opens a view of `query` and runs it with `values` bound in order to its `?` markers, as texts;
// the result code of the first call that fails. With `view` given it receives the opened view
// (for fetching its rows; the caller closes it), else the view is closed again.
uint32_t ExecuteWithTexts(MSIHANDLE database, std::string_view query, const std::vector<std::string>& values,
                          MSIHANDLE* view = nullptr);

enum MsiModify : int {
  MSIMODIFY_SEEK = -1,
  MSIMODIFY_REFRESH = 0,
  MSIMODIFY_INSERT = 1,
  MSIMODIFY_UPDATE = 2,
  MSIMODIFY_ASSIGN = 3,
  MSIMODIFY_REPLACE = 4,
  MSIMODIFY_MERGE = 5,
  MSIMODIFY_DELETE = 6,
  MSIMODIFY_INSERT_TEMPORARY = 7,
  MSIMODIFY_VALIDATE = 8,
};
// Changes the row a fetched record came from (MSIMODIFY_UPDATE writes the record's fields back).
uint32_t MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record);
uint32_t MsiViewClose(MSIHANDLE view);

// Whether a table exists: MSICONDITION_TRUE/FALSE (and MSICONDITION_ERROR for a bad handle).
enum MsiCondition : int {
  MSICONDITION_FALSE = 0,
  MSICONDITION_TRUE = 1,
  MSICONDITION_NONE = 2,
  MSICONDITION_ERROR = 3,
};
int MsiDatabaseIsTablePersistent(MSIHANDLE database, std::string_view table);

// Records: fields 1..count (field 0 is the record's format text); a field is null, an integer,
// a text or a stream. MSI_NULL_INTEGER is what an integer read of a null field answers.
inline constexpr int MSI_NULL_INTEGER = static_cast<int>(0x80000000u);
MSIHANDLE MsiCreateRecord(uint32_t fieldCount);
uint32_t MsiRecordGetFieldCount(MSIHANDLE record);  // (uint32_t)-1 for a bad handle
bool MsiRecordIsNull(MSIHANDLE record, uint32_t field);
uint32_t MsiRecordSetString(MSIHANDLE record, uint32_t field, std::string_view value);
uint32_t MsiRecordSetInteger(MSIHANDLE record, uint32_t field, int value);
// Sets a stream field from a file (a native or Z: path).
uint32_t MsiRecordSetStream(MSIHANDLE record, uint32_t field, std::string_view filePath);
// The text of a field (an integer field gives its decimal text, a null field "").
uint32_t MsiRecordGetString(MSIHANDLE record, uint32_t field, std::string& value);
std::string MsiRecordGetString(MSIHANDLE record, uint32_t field);  // "" on any failure
int MsiRecordGetInteger(MSIHANDLE record, uint32_t field);         // MSI_NULL_INTEGER if none
uint32_t MsiRecordClearData(MSIHANDLE record);
// The whole content of a stream field (a fetched `_Streams` or Binary row).
uint32_t MsiRecordReadStream(MSIHANDLE record, uint32_t field, std::string& data);

// Summary information. With a database handle it reads (and with updateCount > 0 may change)
// that database's summary; with 0 it opens the package file `databasePath` (a native or Z:
// path) itself; the form with a machine opens a Windows path of that machine.
enum : uint32_t {
  PID_CODEPAGE = 1,
  PID_TITLE = 2,
  PID_SUBJECT = 3,
  PID_AUTHOR = 4,
  PID_KEYWORDS = 5,
  PID_COMMENTS = 6,
  PID_TEMPLATE = 7,
  PID_LASTAUTHOR = 8,
  PID_REVNUMBER = 9,  // the package code
  PID_LASTPRINTED = 11,
  PID_CREATE_DTM = 12,
  PID_LASTSAVE_DTM = 13,
  PID_PAGECOUNT = 14,  // the minimum installer version
  PID_WORDCOUNT = 15,  // source flags: 1 short names, 2 compressed, 4 admin image, 8 no elevation
  PID_CHARCOUNT = 16,
  PID_APPNAME = 18,
  PID_SECURITY = 19,
};
// Property types (VARENUM numbers).
enum : uint32_t { VT_EMPTY = 0, VT_I2 = 2, VT_I4 = 3, VT_LPSTR = 30, VT_FILETIME = 64 };

uint32_t MsiGetSummaryInformation(MSIHANDLE database, std::string_view databasePath,
                                  uint32_t updateCount, MSIHANDLE* summary);
uint32_t MsiGetSummaryInformation(const win::FileSystem& machine, std::string_view databasePath,
                                  uint32_t updateCount, MSIHANDLE* summary);
// Reads one property: its type, and the integer or the text (a FILETIME is given as its
// 100-ns count in `intValue`'s 64-bit companion `timeValue`). VT_EMPTY for an unset property.
uint32_t MsiSummaryInfoGetProperty(MSIHANDLE summary, uint32_t property, uint32_t* type,
                                   int* intValue, uint64_t* timeValue, std::string& text);
uint32_t MsiSummaryInfoSetProperty(MSIHANDLE summary, uint32_t property, uint32_t type,
                                   int intValue, uint64_t timeValue, std::string_view text);
// Writes the summary's changes into its database (a summary opened from a path: into the file).
uint32_t MsiSummaryInfoPersist(MSIHANDLE summary);

// ---------------------------------------------------------------------------------------------
// The install service.

// MsiQueryProductState answers.
enum : int {
  INSTALLSTATE_NOTUSED = -7,
  INSTALLSTATE_BADCONFIG = -6,
  INSTALLSTATE_INCOMPLETE = -5,
  INSTALLSTATE_SOURCEABSENT = -4,
  INSTALLSTATE_MOREDATA = -3,
  INSTALLSTATE_INVALIDARG = -2,
  INSTALLSTATE_UNKNOWN = -1,
  INSTALLSTATE_BROKEN = 0,
  INSTALLSTATE_ADVERTISED = 1,
  INSTALLSTATE_ABSENT = 2,
  INSTALLSTATE_LOCAL = 3,
  INSTALLSTATE_SOURCE = 4,
  INSTALLSTATE_DEFAULT = 5,
};

// Message kinds of the external UI (the high byte of a message type; the low 24 bits carry the
// message-box flags: buttons MB_OK..MB_RETRYCANCEL, icon, default button).
enum : uint32_t {
  INSTALLMESSAGE_FATALEXIT = 0x00000000,
  INSTALLMESSAGE_ERROR = 0x01000000,
  INSTALLMESSAGE_WARNING = 0x02000000,
  INSTALLMESSAGE_USER = 0x03000000,
  INSTALLMESSAGE_INFO = 0x04000000,
  INSTALLMESSAGE_FILESINUSE = 0x05000000,
  INSTALLMESSAGE_RESOLVESOURCE = 0x06000000,
  INSTALLMESSAGE_OUTOFDISKSPACE = 0x07000000,
  INSTALLMESSAGE_ACTIONSTART = 0x08000000,
  INSTALLMESSAGE_ACTIONDATA = 0x09000000,
  INSTALLMESSAGE_PROGRESS = 0x0A000000,
  INSTALLMESSAGE_COMMONDATA = 0x0B000000,
  INSTALLMESSAGE_INITIALIZE = 0x0C000000,
  INSTALLMESSAGE_TERMINATE = 0x0D000000,
  INSTALLMESSAGE_SHOWDIALOG = 0x0E000000,
  INSTALLMESSAGE_TYPEMASK = 0xFF000000,
};

// Filter bits of MsiSetExternalUI and log modes of MsiEnableLog: 1 << (kind >> 24), plus the
// log-only modes.
enum : uint32_t {
  INSTALLLOGMODE_FATALEXIT = 1u << 0,
  INSTALLLOGMODE_ERROR = 1u << 1,
  INSTALLLOGMODE_WARNING = 1u << 2,
  INSTALLLOGMODE_USER = 1u << 3,
  INSTALLLOGMODE_INFO = 1u << 4,
  INSTALLLOGMODE_FILESINUSE = 1u << 5,
  INSTALLLOGMODE_RESOLVESOURCE = 1u << 6,
  INSTALLLOGMODE_OUTOFDISKSPACE = 1u << 7,
  INSTALLLOGMODE_ACTIONSTART = 1u << 8,
  INSTALLLOGMODE_ACTIONDATA = 1u << 9,
  INSTALLLOGMODE_PROGRESS = 1u << 10,  // external UI only
  INSTALLLOGMODE_PROPERTYDUMP = 1u << 10,  // log only: the properties at the end of the run
  INSTALLLOGMODE_COMMONDATA = 1u << 11,
  INSTALLLOGMODE_INITIALIZE = 1u << 12,
  INSTALLLOGMODE_VERBOSE = 1u << 12,  // log only
  INSTALLLOGMODE_TERMINATE = 1u << 13,
  INSTALLLOGMODE_EXTRADEBUG = 1u << 13,  // log only
  INSTALLLOGMODE_SHOWDIALOG = 1u << 14,
  INSTALLLOGMODE_LOGONLYONERROR = 1u << 14,  // log only
};

// Attributes of MsiEnableLog.
enum : uint32_t {
  INSTALLLOGATTRIBUTES_APPEND = 1,
  INSTALLLOGATTRIBUTES_FLUSHEACHLINE = 2,
};

// MsiSetInternalUI levels (the engine turns the internal UI off; only the level is kept).
enum : uint32_t {
  INSTALLUILEVEL_NOCHANGE = 0,
  INSTALLUILEVEL_DEFAULT = 1,
  INSTALLUILEVEL_NONE = 2,
  INSTALLUILEVEL_BASIC = 3,
  INSTALLUILEVEL_REDUCED = 4,
  INSTALLUILEVEL_FULL = 5,
  INSTALLUILEVEL_ENDDIALOG = 0x80,
  INSTALLUILEVEL_PROGRESSONLY = 0x40,
  INSTALLUILEVEL_HIDECANCEL = 0x20,
  INSTALLUILEVEL_SOURCERESONLY = 0x100,
};

// Answers of a UI handler (dialog-box results).
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

// MsiConfigureProduct install levels and states used here.
enum : int { INSTALLLEVEL_DEFAULT = 0, INSTALLLEVEL_MINIMUM = 1, INSTALLLEVEL_MAXIMUM = 0xFFFF };

// The external UI handler: called on the thread that runs the installer call, with the message
// type (kind | box flags) and the message text; answers a dialog-box result, 0 for "not
// handled", IDCANCEL to cancel the installation (which then rolls back and ends with 1602).
//
// What the service sends, in order, for each installer call:
//   INITIALIZE ""; COMMONDATA "1: 0 2: <language> 3: <codepage>" and "1: 1 2: <product name>";
//   PROGRESS "1: 0 2: <total> 3: 0 4: 0" (reset); per action ACTIONSTART
//   "<hh:mm:ss>: <Action>. <description>", for actions with per-item progress PROGRESS
//   "1: 1 2: <bytes per item> 3: 1" (action info) and per item ACTIONDATA (the item's text)
//   and PROGRESS "1: 2 2: <bytes>" (report); INFO lines for what the log should carry
//   ("Action start ..." texts, skipped tables and custom actions); ERROR with the cause of a
//   failure; TERMINATE "" last.
using INSTALLUI_HANDLER = int (*)(void* context, uint32_t messageType, const char* message);

// The installer service of one machine root: the registry store (the product store lives in it),
// the machine profile and the file system of WYX_ROOT. One object serves any number of calls;
// the UI handler, internal UI level and log settings are kept per object, as the real service
// keeps them per process.
class InstallerService {
 public:
  InstallerService(win::Registry& registry, const win::Profile& profile,
                   std::filesystem::path rootDir);
  ~InstallerService();
  InstallerService(const InstallerService&) = delete;
  InstallerService& operator=(const InstallerService&) = delete;

  // Answers the previous level. The service never shows a UI of its own.
  uint32_t MsiSetInternalUI(uint32_t level);
  // Installs the handler for the message kinds whose INSTALLLOGMODE_* bits are in `filter`;
  // answers the previous handler. A null handler turns the external UI off.
  INSTALLUI_HANDLER MsiSetExternalUI(INSTALLUI_HANDLER handler, uint32_t filter, void* context);
  // Logs the messages of `mode` into `logFile` (a Windows path) for every later installer call;
  // each call creates the file (mode 0600) or, with INSTALLLOGATTRIBUTES_APPEND, appends to it.
  // An empty file name or mode 0 turns logging off. ERROR_INSTALL_LOG_FAILURE when the file
  // cannot be opened.
  uint32_t MsiEnableLog(uint32_t mode, std::string_view logFile, uint32_t attributes);

  // Installs, reinstalls, advertises or removes the package as the property string asks
  // ("NAME=value NAME2="quoted value" ..."; a quote inside a quoted value is doubled):
  //   ADDLOCAL=ALL|feature,...   install those features locally
  //   REMOVE=ALL|feature,...     remove them (ALL removes the product)
  //   REINSTALL=ALL|... with REINSTALLMODE (letters o, m, u, s, v, e, a, c, d, p)
  //                              repair missing or changed files
  //   ADVERTISE=ALL              register the product only
  //   ALLUSERS=1 (per machine) or "" (per user), ARP* (the Uninstall entry's values),
  //   SRCDIR, SOURCELIST, MEDIAPACKAGEPATH (the source list), REBOOT=R|S|F, any PUBLIC=value.
  // Answers 0, 1602 (cancelled from the UI handler: everything undone), 1603 (a failure: its
  // cause in the log and in an ERROR message; everything undone), 1618 (another installer call
  // holds the machine-wide lock), 1619 (a missing or unreadable package), 1620 (no package
  // database), 1639 (a property string that does not parse), 1605 (a removal of a product that
  // is not installed), 3010 (success, REBOOT=F asked for a restart).
  uint32_t MsiInstallProduct(std::string_view packagePath, std::string_view commandLine);
  // Removes (INSTALLSTATE_ABSENT) or reinstalls (INSTALLSTATE_DEFAULT) an installed product
  // from its cached package.
  uint32_t MsiConfigureProduct(std::string_view productCode, int installLevel, int installState);
  // Applies a patch package (see patch.h for its format) to the installed product it names.
  // `installPackage` may be empty (the product named by the patch). 1642 when that product is
  // not installed, 1636 for a file that is no patch of this format.
  uint32_t MsiApplyPatch(std::string_view patchPackage, std::string_view installPackage,
                         int installType, std::string_view commandLine);

  // INSTALLSTATE_DEFAULT installed, INSTALLSTATE_ADVERTISED, INSTALLSTATE_ABSENT (for another
  // user), INSTALLSTATE_UNKNOWN, INSTALLSTATE_INVALIDARG (no braced GUID).
  int MsiQueryProductState(std::string_view productCode) const;
  // "PackageCode", "ProductName", "VersionString", "AssignmentType", "InstallLocation",
  // "LocalPackage", ... (see product_store.h).
  uint32_t MsiGetProductInfo(std::string_view productCode, std::string_view property,
                             std::string& value) const;
  // The installed and advertised products in registration order; ERROR_NO_MORE_ITEMS past the
  // last.
  uint32_t MsiEnumProducts(uint32_t index, std::string& productCode) const;
  // Adds a network source (a folder) to the product's source list (`userName` empty: the
  // product's own assignment). ERROR_UNKNOWN_PRODUCT for a product not registered.
  uint32_t MsiSourceListAddSource(std::string_view productCode, std::string_view userName,
                                  uint32_t reserved, std::string_view source);

  // Hands over a database this process opened of the package `packagePath` (a Windows path), with
  // the changes the caller made to it: the later calls of that package read it instead of opening
  // the file once more. The file may still be getting the same changes: `written` waits until it
  // has them and answers "" or why it cannot get them. A call of the package then succeeds only
  // once they are written (else it fails with error 1603 and is rolled back), and the package the
  // product keeps is copied from the file only once they are. No `written`: the file holds them
  // already. The service keeps a handle of its own (the caller's stays the caller's); 0 lets go.
  using PackageWritten = std::function<std::string()>;
  void UseOpenedPackage(std::string_view packagePath, MSIHANDLE database, PackageWritten written = {});
  // A new handle of the database handed over for this package file (host path), or 0; `written`
  // gets its wait.
  MSIHANDLE OpenedPackage(const std::filesystem::path& packageHost, PackageWritten* written = nullptr) const;

  // Undoes the calls of this machine root that ended without finishing (a killed or crashed
  // executor), as every installer call does first; answers how many. Nothing when another call
  // holds the lock (that call recovers them).
  int RecoverInterruptedCalls();

  // The machine-wide lock the installer calls take (a file under WYX_ROOT, held with flock so a
  // crashed process never leaves it taken). Exposed so tests and tools can hold it.
  class Lock;
  // Takes the lock without waiting; null when another call holds it.
  std::unique_ptr<Lock> TryLockInstaller();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class InstallerService::Lock {
 public:
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  friend class InstallerService;
  explicit Lock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace wyx::msi
