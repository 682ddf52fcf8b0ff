// The trace log: nested phase tags, one line each, in a UTF-16LE file named by "/l=" or LOGGED.
#pragma once

#include <string>
#include <string_view>

namespace wyx::support {

// The host path of the trace file; empty stops the trace. The start-up sets it from "/l="
// (already mapped to a host path), the executor from the variable LOGGED before every line.
void SetLogFileName(std::string hostPath);

// Appends `text` and CR LF to the trace file. The first line the process writes truncates its
// file. A file that cannot be opened or written is skipped: tracing never ends the run.
// The file is opened per line, without following a link, so other writers can append between.
void WriteTraceLog(std::string_view text);

// The one line of a failure that its caller deliberately goes on without: "<Ignored> what:
// why". Nothing when no trace log is on. A step that must not end the run leaves this evidence
// instead of vanishing.
void TraceIgnoredFailure(std::string_view what, std::string_view why);

// Appends `text` (UTF-8) and CR LF as UTF-16LE code units, no byte-order mark, to an open file
// descriptor in one write. Also used by the installer layer for its header block. Returns
// false when the write fails or is short.
bool WriteWideLine(int fd, std::string_view text);

// The UTF-16LE bytes of `text` as WriteWideLine writes them, without the line end. A byte that
// is not part of valid UTF-8 becomes U+FFFD.
std::string ToUtf16le(std::string_view text);

// Whether the process has written no trace line yet (its first line would truncate the file),
// and the installer layer's way to say that its log header was that first write.
bool TraceLogFirstWritePending();
void ClearTraceLogFirstWrite();

// Back to the state at process start (no file name, first-write flag set). For tests.
void RestartTraceLog();

}  // namespace wyx::support
