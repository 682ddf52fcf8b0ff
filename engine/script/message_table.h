// The engine message table: every translatable text of the engine with its English default,
// and the language-file loader that fills it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wyx::script {

// The 94 texts of a language block. Lines 91 to 111 of a block are read and ignored.
// A new table holds the English defaults of platform/archive/default_language.h, the block the
// build also appends behind wyx.lib.
struct TMessageTable {
  TMessageTable();

  std::string msgCommonControlsUpdate;
  std::string msgSetupResourceNotFound;
  std::string msgSetupResourceDecompression;
  std::string msgSetupDatabaseNotFound;
  std::string msgRuntimeErrorInstall;
  std::string msgUnitBytes;
  std::string msgUnitKB;
  std::string msgUnitMB;
  std::string msgGetUndefinedVariable;
  std::string msgSetUndefinedVariable;
  std::string msgCopying;
  std::string msgCopyMediaFailed;
  std::string msgDownloadingWebMedia;
  std::string msgDownloadMediaFailed;
  std::string msgExtractingWebMedia;
  std::string msgExtractMediaFailed;
  std::string msgLocateSources;
  std::string msgSourcesNotFound;
  std::string msgGeneralFailure;
  std::string msgRuntimeErrorScript;
  std::string msgPercentComplete;
  std::string msgBytesReceived;
  std::string msgWizardTitle;
  std::string msgPreparingWizard;
  std::string msgRetryDownloadCaption;
  std::string msgRetryDownloadQuestion;
  std::string msgProxyGroup;
  std::string msgProxyServer;
  std::string msgProxyPort;
  std::string msgRetryDownloadNoNote;
  std::string msgButtonYes;
  std::string msgButtonNo;
  std::string msgRetryExtractCaption;
  std::string msgRetryExtractQuestion;
  std::string msgDownloadFreshCopy;
  std::string msgExtractAgain;
  std::string msgRetryExtractCancelNote;
  std::string msgButtonOK;
  std::string msgButtonCancel;
  std::string msgConfirmCancel;
  std::string msgProxyUser;
  std::string msgProxyPassword;
  std::string msgCaptionFatalError;
  std::string msgCaptionError;
  std::string msgCaptionWarning;
  std::string msgCaptionMessage;
  std::string msgCaptionFilesInUse;
  std::string msgCaptionOutOfDiskSpace;
  std::string msgResumeDownloadFailed;
  std::string msgWouldYouLike;
  std::string msgResumeBrokenDownload;
  std::string msgDownloadNewCopy;
  std::string msgResumeCancelNote;
  // Indexed by the status code the web downloader reports (0 to 33).
  std::array<std::string, 34> msgDownloadStatus;
  std::string msgPendingOperations;
  std::string msgSelectLanguageCaption;
  std::string msgSelectLanguagePrompt;
  std::string msgFlashFailed;
  std::string msgFeatureInstallLocal;
  std::string msgFeatureInstallEntire;
  std::string msgFeatureUnavailable;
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

}  // namespace wyx::script
