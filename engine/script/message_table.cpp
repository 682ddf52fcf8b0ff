// The engine message table and the language files that fill it.
//
// Language file grammar (8-bit text, lines ended by CR LF or a lone LF):
//   file   = block { name-line block }
//   block  = 115 lines, line k holding the text of entry k (lines 91-111 unused)
//   name-line = the English name of the block's language, any letter case
#include "engine/script/message_table.h"

#include "platform/archive/default_language.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/script/code_page.h"
#include "engine/script/languages.h"
#include "platform/win/text.h"

namespace wyx::script {

// Built on first call by the constructor, so the table holds the English defaults before any
// language file is loaded; LoadLanguageFile and every reader share this one instance.
TMessageTable& Messages() {
  static TMessageTable table;
  return table;
}

namespace {

using Member = std::string TMessageTable::*;

// Entries of block lines 1-53, in line order.
constexpr Member kHead[] = {
    &TMessageTable::msgCommonControlsUpdate,  &TMessageTable::msgSetupResourceNotFound,
    &TMessageTable::msgSetupResourceDecompression, &TMessageTable::msgSetupDatabaseNotFound,
    &TMessageTable::msgRuntimeErrorInstall,   &TMessageTable::msgUnitBytes,
    &TMessageTable::msgUnitKB,                &TMessageTable::msgUnitMB,
    &TMessageTable::msgGetUndefinedVariable,  &TMessageTable::msgSetUndefinedVariable,
    &TMessageTable::msgCopying,               &TMessageTable::msgCopyMediaFailed,
    &TMessageTable::msgDownloadingWebMedia,   &TMessageTable::msgDownloadMediaFailed,
    &TMessageTable::msgExtractingWebMedia,    &TMessageTable::msgExtractMediaFailed,
    &TMessageTable::msgLocateSources,         &TMessageTable::msgSourcesNotFound,
    &TMessageTable::msgGeneralFailure,        &TMessageTable::msgRuntimeErrorScript,
    &TMessageTable::msgPercentComplete,       &TMessageTable::msgBytesReceived,
    &TMessageTable::msgWizardTitle,           &TMessageTable::msgPreparingWizard,
    &TMessageTable::msgRetryDownloadCaption,  &TMessageTable::msgRetryDownloadQuestion,
    &TMessageTable::msgProxyGroup,            &TMessageTable::msgProxyServer,
    &TMessageTable::msgProxyPort,             &TMessageTable::msgRetryDownloadNoNote,
    &TMessageTable::msgButtonYes,             &TMessageTable::msgButtonNo,
    &TMessageTable::msgRetryExtractCaption,   &TMessageTable::msgRetryExtractQuestion,
    &TMessageTable::msgDownloadFreshCopy,     &TMessageTable::msgExtractAgain,
    &TMessageTable::msgRetryExtractCancelNote, &TMessageTable::msgButtonOK,
    &TMessageTable::msgButtonCancel,          &TMessageTable::msgConfirmCancel,
    &TMessageTable::msgProxyUser,             &TMessageTable::msgProxyPassword,
    &TMessageTable::msgCaptionFatalError,     &TMessageTable::msgCaptionError,
    &TMessageTable::msgCaptionWarning,        &TMessageTable::msgCaptionMessage,
    &TMessageTable::msgCaptionFilesInUse,     &TMessageTable::msgCaptionOutOfDiskSpace,
    &TMessageTable::msgResumeDownloadFailed,  &TMessageTable::msgWouldYouLike,
    &TMessageTable::msgResumeBrokenDownload,  &TMessageTable::msgDownloadNewCopy,
    &TMessageTable::msgResumeCancelNote,
};
static_assert(std::size(kHead) == 53);
constexpr Member kMiddle[] = {&TMessageTable::msgPendingOperations,
                              &TMessageTable::msgSelectLanguageCaption,
                              &TMessageTable::msgSelectLanguagePrompt};  // lines 88-90
constexpr Member kTail[] = {&TMessageTable::msgFlashFailed, &TMessageTable::msgFeatureInstallLocal,
                            &TMessageTable::msgFeatureInstallEntire,
                            &TMessageTable::msgFeatureUnavailable};  // lines 112-115

using win::ToUpperAscii;

// Checks that the bytes form UTF-8 sequences: n is the count of continuation bytes a lead
// announces, and each must be 10xxxxxx. For "é" as C3 A9: C3 >> 5 is 6, so n is 1; A9 >> 6 is 2,
// and i moves on by 2. Leads C0, C1 and those above F4 fail.
bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || (n == 1 && c < 0xC2) || (n == 3 && c > 0xF4)) return false;
    // A lead whose continuation bytes would run past the end fails: in a 2-byte text ending in C3,
    // i is 1, n is 1, and 1 + 1 >= 2.
    if (i + static_cast<size_t>(n) >= s.size() && n > 0) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

// Texts inside the engine are UTF-8; a line that is not is taken in the block's code page.
std::string ToUtf8(std::string_view line, const char* codepage) {
  // Valid UTF-8, plain ASCII included, is kept as it is, so a file saved as UTF-8 loads whatever
  // code page its block's name gives.
  if (IsUtf8(line)) return std::string(line);
  iconv_t cd = iconv_open("UTF-8", codepage);
  bool cp1252 = std::string_view(codepage) == "CP1252";
  // A code page iconv does not know falls back to 1252; when even that cannot be opened, the
  // line's bytes are kept unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    cd = iconv_open("UTF-8", "CP1252");
    cp1252 = true;
  }
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(line);
  std::string out;
  std::vector<char> buf(line.size() * 4 + 16);
  char* in = const_cast<char*>(line.data());
  size_t inLeft = line.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    if (r == static_cast<size_t>(-1)) {
      // E2BIG means the output buffer filled: what it got is already appended, so the loop runs
      // again with an empty buffer from where iconv stopped.
      if (errno == E2BIG) continue;
      // A byte the code page does not define: keep a replacement, go on with the rest. Code page
      // 1252's unassigned bytes are the exception: they convert as on Windows.
      if (cp1252 && IsCp1252Unassigned(static_cast<unsigned char>(*in))) {
        // C2 followed by the byte is the UTF-8 form of the code point with the byte's value.
        out += '\xC2';
        out += *in;
      } else {
        out += "\xEF\xBF\xBD";
      }
      // Stepping over the byte iconv stopped on lets the next call go on behind it; without it the
      // same byte would fail again on every pass.
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

using win::LineReader;

// Reads one block into `table`; false (table untouched) when the text ends inside it.
bool ReadLanguageBlock(LineReader& reader, const char* codepage, TMessageTable& table) {
  // All 115 lines are read before anything is stored, so a block the text cuts short changes
  // nothing.
  std::array<std::string_view, kLanguageBlockLines> lines;
  for (auto& l : lines)
    if (!reader.Next(l)) return false;
  TMessageTable next = table;
  for (int i = 0; i < kLanguageBlockLines; ++i)
    if (std::string* e = BlockEntry(next, i + 1)) *e = ToUtf8(lines[static_cast<size_t>(i)], codepage);
  table = std::move(next);
  return true;
}


}  // namespace

static_assert(archive::kDefaultLanguageLines == kLanguageBlockLines);

TMessageTable::TMessageTable() {
  for (int line = 1; line <= kLanguageBlockLines; ++line)
    if (std::string* e = BlockEntry(*this, line))
      *e = archive::kDefaultLanguageBlock[static_cast<size_t>(line - 1)];
}

std::string* BlockEntry(TMessageTable& table, int line) {
  if (line >= 1 && line <= 53) return &(table.*kHead[line - 1]);
  if (line >= 54 && line <= 87) return &table.msgDownloadStatus[static_cast<size_t>(line - 54)];
  if (line >= 88 && line <= 90) return &(table.*kMiddle[line - 88]);
  if (line >= 112 && line <= 115) return &(table.*kTail[line - 112]);
  return nullptr;
}

// The copy exists only because BlockEntry takes a non-const table. An ignored line is written
// empty, so every later entry keeps its line number.
std::string WriteLanguageBlock(const TMessageTable& table) {
  TMessageTable copy = table;
  std::string out;
  for (int line = 1; line <= kLanguageBlockLines; ++line) {
    if (const std::string* e = BlockEntry(copy, line)) out += *e;
    out += "\r\n";
  }
  return out;
}

LanguageLoad LoadLanguageText(std::string_view content, std::string_view userLanguage,
                              TMessageTable& table) {
  // A NUL byte never occurs in a text file; such a file is not a language file.
  if (content.find('\0') != std::string_view::npos) return LanguageLoad::NotLanguageFile;
  LineReader reader(content);
  // The first block has no name line and is always taken in code page 1252; it is what remains in
  // the table when no named block follows.
  if (!ReadLanguageBlock(reader, "CP1252", table)) return LanguageLoad::NotLanguageFile;
  const std::string wanted = ToUpperAscii(userLanguage);
  std::string_view name;
  // Each name line is followed by its block, and every complete block overwrites the table, so
  // without a match the last complete block stays. An empty wanted name never matches, so then
  // every block is read.
  while (reader.Next(name)) {
    const char* codepage = LanguageCodePage(name);
    // A name outside the language table is read in code page 1252. On Truncated, the blocks read
    // before stay in the table.
    if (!ReadLanguageBlock(reader, codepage ? codepage : "CP1252", table))
      return LanguageLoad::Truncated;
    if (!wanted.empty() && ToUpperAscii(name) == wanted) break;
  }
  return LanguageLoad::Loaded;
}

LanguageLoad LoadLanguageFile(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return LanguageLoad::NotLanguageFile;
  struct stat st{};
  // Only a regular file is read; a directory or device counts as no language file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LanguageLoad::NotLanguageFile;
  }
  std::string content;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return LanguageLoad::NotLanguageFile;
  // The user's locale, as an LCID, becomes the English name that the name lines are matched
  // against.
  return LoadLanguageText(content, LCIDToLanguageName(GetDefaultLanguageId(true, false)),
                          Messages());
}

}  // namespace wyx::script
