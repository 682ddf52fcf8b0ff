// The engine message table: every translatable text of the engine with its English default,
// the language-file loader, the 35 setup languages and the caption of the engine's own boxes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace wyx::script {

// The 94 texts of a language block. Lines 91 to 111 of a block are read and ignored.
struct TMessageTable {
  std::string msgCommonControlsUpdate =
      "Please install the common controls update from Microsoft before attempting to install this "
      "product.";
  std::string msgSetupResourceNotFound = "Setup resource not found";
  std::string msgSetupResourceDecompression = "Setup resource decompression failure";
  std::string msgSetupDatabaseNotFound = "Setup database not found";
  std::string msgRuntimeErrorInstall = "Runtime error in install: ";
  std::string msgUnitBytes = "bytes";
  std::string msgUnitKB = "KB";
  std::string msgUnitMB = "MB";
  std::string msgGetUndefinedVariable = "Attempting to get value of undefined variable ";
  std::string msgSetUndefinedVariable = "Attempting to set value of undefined variable ";
  std::string msgCopying = "Copying: ";
  std::string msgCopyMediaFailed = "Unable to copy installation data to local folders";
  std::string msgDownloadingWebMedia = "Downloading Web Media: ";
  std::string msgDownloadMediaFailed = "Unable to download installation data from the web";
  std::string msgExtractingWebMedia = "Extracting Web Media: ";
  std::string msgExtractMediaFailed = "Unable to extract installation data downloaded from the web";
  std::string msgLocateSources = "Please locate your original setup sources to continue operation";
  std::string msgSourcesNotFound =
      "Original setup sources required to complete operation, sources not found";
  std::string msgGeneralFailure = "General setup failure";
  std::string msgRuntimeErrorScript = "Runtime error in setup script:";
  std::string msgPercentComplete = "% complete";
  std::string msgBytesReceived = "bytes received";
  std::string msgWizardTitle = "Quorvane Wizard";
  std::string msgPreparingWizard =
      "Quorvane is preparing the Quorvane Wizard which will install this application. Please wait.";
  std::string msgRetryDownloadCaption = "Retry Download?";
  std::string msgRetryDownloadQuestion =
      "Downloading of installation data from the web has failed. Would you like to try again?";
  std::string msgProxyGroup = " Proxy Information (optional) ";
  std::string msgProxyServer = "Proxy &Server:";
  std::string msgProxyPort = "Proxy &Port:";
  std::string msgRetryDownloadNoNote =
      "If you choose No, setup will exit. However, you will be able to resume your download from "
      "where it left off when you re-run setup.";
  std::string msgButtonYes = "&Yes";
  std::string msgButtonNo = "&No";
  std::string msgRetryExtractCaption = "Retry Extraction?";
  std::string msgRetryExtractQuestion =
      "Extraction of installation data downloaded from the web has failed. What would you like to "
      "do?";
  std::string msgDownloadFreshCopy = "&Download a fresh copy of the installation data.";
  std::string msgExtractAgain = "Try to &extract the existing download data again.";
  std::string msgRetryExtractCancelNote =
      "If you choose Cancel, setup will exit. Your existing download data will be preserved.";
  std::string msgButtonOK = "&OK";
  std::string msgButtonCancel = "&Cancel";
  std::string msgConfirmCancel = "Are you sure you want to cancel?";
  std::string msgProxyUser = "Proxy &User:";
  std::string msgProxyPassword = "Proxy Pass&word:";
  std::string msgCaptionFatalError = "Fatal Error";
  std::string msgCaptionError = "Error";
  std::string msgCaptionWarning = "Warning";
  std::string msgCaptionMessage = "Message";
  std::string msgCaptionFilesInUse = "Files in Use";
  std::string msgCaptionOutOfDiskSpace = "Out of Disk Space";
  std::string msgResumeDownloadFailed =
      "Downloading of installation data from the web has failed. Please make sure you are "
      "connected to the Internet.";
  std::string msgWouldYouLike = "Would you like to:";
  std::string msgResumeBrokenDownload = "Try to &resume the broken download?";
  std::string msgDownloadNewCopy = "Download a &new copy of the data instead?";
  std::string msgResumeCancelNote =
      "If you choose Cancel, setup will exit. However, you will be able to resume your download "
      "from where it left off when you re-run setup.";
  // Indexed by the status code the web downloader reports (0 to 33).
  std::array<std::string, 34> msgDownloadStatus = {
      "",
      "Locating resource",
      "Connecting to",
      "Redirecting to",
      "Beginning data transfer",
      "Transferring data",
      "Finishing data transfer",
      "Beginning component download",
      "Installing components",
      "Finishing component download",
      "Resuming broken download",
      "Requesting data",
      "CLASSID available",
      "Download data recognized",
      "Saving download information",
      "Beginning synchronous operation",
      "Finishing synchronous operation",
      "Beginning data upload",
      "Uploading data",
      "Finishing data upload",
      "Protocol CLASSID",
      "Encoding",
      "Download data recognized and verified",
      "Class install location",
      "Decoding",
      "Loading data handler",
      "Content disposition attach",
      "Download data filtered",
      "CLSID can instantiate",
      "COM services unavailable",
      "Direct bind",
      "Unrecognized download data",
      "Detecting proxy information",
      "Accept ranges",
  };
  std::string msgPendingOperations =
      "A previously executed setup still has pending operations on the system. Please restart "
      "your computer before attempting to install this product.";
  std::string msgSelectLanguageCaption = "Select Setup Language";
  std::string msgSelectLanguagePrompt = "Please select the language to use during the installation:";
  std::string msgFlashFailed = "Unable to play Flash movie";
  std::string msgFeatureInstallLocal = "Will be &installed on local hard drive";
  std::string msgFeatureInstallEntire = "&Entire feature will be installed on local hard drive";
  std::string msgFeatureUnavailable = "Entire feature will be &unavailable";
};

inline constexpr int kLanguageBlockLines = 115;
inline constexpr int kMessageCount = 94;

// The process-wide table. Written by the main thread only (start-up and after the language
// choice), before any worker reads it.
TMessageTable& Messages();

// The entry a block line fills (1-based line 1..115); nullptr for the ignored lines 91-111.
std::string* BlockEntry(TMessageTable& table, int line);

// One block in the file layout: 115 lines, each ended by CR LF, no name line.
std::string WriteLanguageBlock(const TMessageTable& table);

enum class LanguageLoad {
  NotLanguageFile,  // no complete first block: the table is unchanged
  Loaded,           // every complete block read; the chosen one is in the table
  Truncated,        // a later block ends early; the table holds the last complete block
};

// Fills `table` from a language file held in memory. `userLanguage` is the English language
// name of the user (as LCIDToLanguageName gives it); its block wins, else the last complete one.
// A block that ends before its 115th line is dropped whole. Bytes that are not UTF-8 are taken
// in the Windows code page of the block's language.
LanguageLoad LoadLanguageText(std::string_view content, std::string_view userLanguage,
                              TMessageTable& table);

// Reads the file (never following a link) and loads it into Messages() for the user's
// default language. A file that cannot be read counts as NotLanguageFile.
LanguageLoad LoadLanguageFile(const std::string& hostPath);

// "GERMAN" -> "1031"; anything unknown (and "") -> "1033".
std::string LanguageNameToLCID(std::string_view name);
// 3082 -> "Spanish"; an LCID outside the table goes through its language's English name,
// else "English".
std::string LCIDToLanguageName(std::uint32_t lcid);
// The English name of an LCID's primary language ("Spanish" for 1034), "" when unknown.
std::string EnglishLanguageName(std::uint32_t lcid);

// POSIX locale name ("de_DE.UTF-8", "pt_BR", "sr_RS@latin") -> LCID; 0 for C, POSIX and
// unknown languages.
std::uint32_t PosixLocaleToLCID(std::string_view locale);
// The user's (LC_ALL, LC_MESSAGES, LANG) or the system's (/etc/default/locale,
// /etc/locale.conf, then LANG) language as an LCID; 0 on any failure. On Linux the locale's
// language and its default language are the same, so `defaultLanguage` changes nothing.
std::uint32_t GetDefaultLanguageId(bool user, bool defaultLanguage);
// A source that replaces the locale look-up (the machine profile's LCID); empty restores it.
void SetLanguageIdSource(std::function<std::uint32_t(bool user)> source);

// " - Quorvane Wizard".
std::string BrandSuffix();
// The caption of the engine's own message boxes.
std::string WizardCaption(std::string_view title, bool showTitleOnly);

// Sets the CPU affinity of `process` (0: this process) to `mask`; false when it fails.
bool SetProcessAffinity(pid_t process, std::uint64_t mask);
// Binds this process to the first CPU it may run on. Failure is ignored (false).
bool BindToFirstProcessor();

}  // namespace wyx::script
