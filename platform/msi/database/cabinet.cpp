// Cabinets through libgcab.
#include "platform/msi/database/cabinet.h"

#include <libgcab.h>
#include <libmsi.h>

#include <string>

#include "platform/msi/database/handles.h"

namespace wyx::msi::detail {

namespace {

// The picker of an extraction and the entry it picked last: the one being written when a write
// fails.
struct Picking {
  // Held by reference: the picker belongs to the caller of ExtractCabinet and outlives the
  // extraction, which keeps this struct on its stack.
  const CabinetPicker& pick;
  std::string last;
};

gboolean PickEntry(GCabFile* file, gpointer data) {
  auto& picking = *static_cast<Picking*>(data);
  const char* entry = gcab_file_get_name(file);
  const char* name = entry ? picking.pick(entry) : nullptr;
  if (!name) return FALSE;
  // Only a picked entry is noted, so after a failed write `last` names the entry being written;
  // skipped entries leave it unchanged.
  picking.last = entry;
  gcab_file_set_extract_name(file, name);
  return TRUE;
}

// The installer's words for a failed write of an extracted file ("" when the error is not one):
// a full disk or a file the folder does not let us write, not a damaged cabinet.
std::string WriteError(const GError* e, const std::string& entry) {
  // Empty when there is no error, when it is not an I/O error, or when no entry was picked yet (a
  // failed load, say), so the caller reports a damaged cabinet instead.
  if (!e || e->domain != G_IO_ERROR || entry.empty()) return {};
  std::string cause;
  switch (e->code) {
    case G_IO_ERROR_NO_SPACE:
      cause = "System error 112. There is not enough space on the disk.";
      break;
    case G_IO_ERROR_PERMISSION_DENIED:
    case G_IO_ERROR_READ_ONLY:
    case G_IO_ERROR_IS_DIRECTORY:
      cause = "System error 5. Access is denied. Verify that you have access to that directory.";
      break;
    case G_IO_ERROR_FAILED:
      // A generic failure passes on the system's own message.
      cause = std::string("System error: ") + e->message + ".";
      break;
    default:
      return {};
  }
  return "Error writing to file: " + entry + ". " + cause;
}

bool IsPlainFileName(const std::string& name) {
  // Rejects any name that could reach outside `packageFolder`: a separator, a drive colon, or a
  // dot entry, so "..\\a.cab" and "C:a.cab" are refused.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':') return false;
  return true;
}

}  // namespace

uint32_t CabinetErrorNumber(const std::string& cabinet, const std::string& error) {
  // A prefix test on the text WriteError builds, so a failed write gives 1310 whatever the
  // cabinet.
  if (error.rfind("Error writing to file: ", 0) == 0) return 1310;
  // A "#name" cabinet always gives 1335, even when its stream is missing; a file cabinet gives
  // 1335 only for the "corrupt" text, so "data.cab" not found gives 1311.
  return (!cabinet.empty() && cabinet[0] == '#') || error.find("corrupt") != std::string::npos ? 1335 : 1311;
}

bool ExtractCabinet(MSIHANDLE database, const std::string& cabinet, const std::filesystem::path& packageFolder,
                    const std::filesystem::path& dir, const std::map<std::string, std::string>& wanted,
                    std::string& error) {
  std::error_code ec;
  // The picker overload needs `dir` to exist; a failure here is not reported and shows up later as
  // a failed extraction.
  std::filesystem::create_directories(dir, ec);
  // The pointer it answers points into `wanted`'s value, which stays valid for the whole
  // extraction.
  CabinetPicker pick = [&wanted](std::string_view entry) -> const char* {
    auto it = wanted.find(std::string(entry));
    return it == wanted.end() ? nullptr : it->second.c_str();
  };
  return ExtractCabinet(database, cabinet, packageFolder, dir, pick, error);
}

bool ExtractCabinet(MSIHANDLE database, const std::string& cabinet, const std::filesystem::path& packageFolder,
                    const std::filesystem::path& dir, const CabinetPicker& pick, std::string& error) {
  GInputStream* stream = nullptr;
  // "#name" looks up the stream named by the text after '#' in the package's `_Streams` table.
  if (!cabinet.empty() && cabinet[0] == '#') {
    PMSIHANDLE params = MsiCreateRecord(1);
    MsiRecordSetString(params, 1, cabinet.substr(1));
    PMSIHANDLE view;
    PMSIHANDLE rec;
    if (MsiDatabaseOpenView(database, "SELECT `Data` FROM `_Streams` WHERE `Name` = ?", &view) == ERROR_SUCCESS &&
        MsiViewExecute(view, params) == ERROR_SUCCESS && MsiViewFetch(view, &rec) == ERROR_SUCCESS)
      stream = libmsi_record_get_stream(RecordObject(rec), 1);
    if (!stream) {
      error = "Source file not found (cabinet): " + cabinet.substr(1);
      return false;
    }
  } else {
    std::error_code ec;
    std::filesystem::path file = packageFolder / cabinet;
    // The name is checked before the file test, so a path-like name is reported as not found.
    if (!IsPlainFileName(cabinet) || !std::filesystem::is_regular_file(file, ec)) {
      error = "Source file not found (cabinet): " + cabinet;
      return false;
    }
    GFile* gfile = g_file_new_for_path(file.c_str());
    GFileInputStream* in = g_file_read(gfile, nullptr, nullptr);
    g_object_unref(gfile);
    if (!in) {
      error = "Source file not found (cabinet): " + cabinet;
      return false;
    }
    stream = G_INPUT_STREAM(in);
  }
  GCabCabinet* cab = gcab_cabinet_new();
  GError* gerror = nullptr;
  bool ok = gcab_cabinet_load(cab, stream, nullptr, &gerror);
  // Built before the load so that, on a load failure, `last` is still empty and the error reads as
  // a damaged cabinet.
  Picking picking{pick, {}};
  if (ok) {
    GFile* out = g_file_new_for_path(dir.c_str());
    // Each entry goes through PickEntry: FALSE skips it, TRUE writes it under `dir` with the
    // picker's name.
    ok = gcab_cabinet_extract_simple(cab, out, PickEntry, &picking, nullptr, &gerror);
    g_object_unref(out);
  }
  if (!ok) {
    // A write error is preferred; anything else is reported as a damaged cabinet, with the
    // library's message when there is one.
    error = WriteError(gerror, picking.last);
    if (error.empty())
      error = "The cabinet file '" + cabinet + "' required for this installation is corrupt and cannot be used." +
              (gerror ? std::string(" (") + gerror->message + ")" : std::string());
  }
  if (gerror) g_error_free(gerror);
  g_object_unref(cab);
  g_object_unref(stream);
  return ok;
}

bool WriteCabinet(const std::filesystem::path& cabFile, const std::map<std::string, std::filesystem::path>& entries,
                  std::string& error) {
  GCabCabinet* cab = gcab_cabinet_new();
  // Every entry goes into one MSZIP folder.
  GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
  for (const auto& [name, source] : entries) {
    GFile* file = g_file_new_for_path(source.c_str());
    GCabFile* entry = gcab_file_new_with_file(name.c_str(), file);
    gcab_folder_add_file(folder, entry, FALSE, nullptr, nullptr);
    g_object_unref(entry);
    g_object_unref(file);
  }
  GError* gerror = nullptr;
  bool ok = gcab_cabinet_add_folder(cab, folder, &gerror);
  g_object_unref(folder);
  GFile* out = g_file_new_for_path(cabFile.c_str());
  // The output file is replaced only when the folder was added; without a stream, `ok` becomes
  // false below.
  GFileOutputStream* stream = ok ? g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_PRIVATE, nullptr, &gerror) : nullptr;
  g_object_unref(out);
  if (stream) {
    // Success needs the close as well as the write, since data still buffered is flushed when the
    // stream closes.
    ok = gcab_cabinet_write_simple(cab, G_OUTPUT_STREAM(stream), nullptr, nullptr, nullptr, &gerror) &&
         g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, &gerror);
    g_object_unref(stream);
  } else {
    ok = false;
  }
  if (!ok) error = std::string("The cabinet cannot be written") + (gerror ? std::string(": ") + gerror->message : std::string());
  if (gerror) g_error_free(gerror);
  g_object_unref(cab);
  return ok;
}

}  // namespace wyx::msi::detail
