// The MoveFile and DuplicateFile tables: files already on the machine copied or moved into a
// folder (MoveFile, a source mask allowed) and copies of the files this call installed
// (DuplicateFile), for the chosen components. The copies go with the product's files on
// removal; a moved file's source is not put back, as on Windows.
#include <cerrno>

#include "platform/msi/actions/action.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

constexpr int kMoveOption = 1;
// Copies are read whole; a larger source fails the call instead of filling the memory.
constexpr std::size_t kCopyLimit = std::size_t{2} << 30;

class MoveFileAction : public Action {
 public:
  uint64_t Plan(Session& s) override {
    return kTicksPerItem * (s.Rows("SELECT `FileKey` FROM `MoveFile`").size() +
                            s.Rows("SELECT `FileKey` FROM `DuplicateFile`").size());
  }

  void Install(Session& s) override {
    MoveFiles(s);
    DuplicateFiles(s);
  }

 private:
  // A folder column names a property (a Directory key is one) that holds the folder's path.
  static std::string FolderProperty(Session& s, const std::string& property) {
    if (property.empty()) return "";
    std::string folder = s.FolderOf(property);
    if (folder.empty()) folder = s.Prop(property);
    return folder.empty() ? folder : win::AddBackslash(folder);
  }

  static void Copy(Session& s, const std::string& sourceWin, const std::string& targetWin) {
    auto host = s.machine.files.ToHostPath(sourceWin);
    std::string bytes;
    int err = host ? win::ReadRegularFile(*host, kCopyLimit, bytes) : ENOENT;
    if (err != 0) s.Fail(1310, "Error reading file: " + sourceWin + " (" + win::ReadFailureText(err, kCopyLimit) + ")");
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + win::WindowsNamePart(targetWin) + ", Directory: " +
                                                   win::WindowsFolderPart(targetWin));
    s.WriteFile(targetWin, bytes);
    s.manifest.files.push_back(targetWin);
  }

  static void MoveFiles(Session& s) {
    auto rows = s.Rows("SELECT `FileKey`, `Component_`, `SourceName`, `DestName`, `SourceFolder`, `DestFolder`, "
                       "`Options` FROM `MoveFile`");
    bool started = false;
    for (auto& row : rows) {
      if (row.size() != 7 || !s.components.count(row[1])) continue;
      // Without a source name the source folder's property holds the whole path of the file (its
      // name part may be a mask here).
      std::string from = FolderProperty(s, row[4]), mask = row[2];
      if (row[2].empty() && !from.empty()) {
        from = win::RemoveBackslash(from);
        mask = win::WindowsNamePart(from);
        from = win::WindowsFolderPart(from);
      }
      const std::string to = FolderProperty(s, row[5]);
      // A row without a source or a target folder does nothing, as on Windows.
      if (from.empty() || to.empty() || mask.empty()) continue;
      if (!started) {
        s.messages.ActionStart("MoveFiles", "Moving files");
        started = true;
      }
      mask = LongName(mask);
      auto found = s.machine.files.FindFiles(from + mask);
      if (!found) continue;
      const bool one = found->size() == 1 && mask.find_first_of("*?") == std::string::npos;
      for (const win::FindEntry& e : *found) {
        if (e.is_directory()) continue;
        const std::string name = one && !row[3].empty() ? LongName(row[3]) : e.name;
        if (!IsPlainName(name)) s.Fail(1325, "'" + row[3] + "' is not a valid file name (MoveFile '" + row[0] + "').");
        Copy(s, from + e.name, to + name);
        if (ToInt(row[6]) & kMoveOption) s.RemoveFile(from + e.name);
      }
    }
  }

  static void DuplicateFiles(Session& s) {
    auto rows = s.Rows("SELECT `FileKey`, `Component_`, `File_`, `DestName`, `DestFolder` FROM `DuplicateFile`");
    bool started = false;
    for (auto& row : rows) {
      if (row.size() != 5 || !s.components.count(row[1])) continue;
      auto installed = s.filePaths.find(row[2]);
      if (installed == s.filePaths.end()) continue;  // its file is not installed by this call
      if (!started) {
        s.messages.ActionStart("DuplicateFiles", "Creating duplicate files");
        started = true;
      }
      std::string folder = FolderProperty(s, row[4]);
      if (folder.empty()) folder = win::WindowsFolderPart(installed->second);
      const std::string name = row[3].empty() ? win::WindowsNamePart(installed->second) : LongName(row[3]);
      if (!IsPlainName(name)) s.Fail(1325, "'" + row[3] + "' is not a valid file name (DuplicateFile '" + row[0] + "').");
      Copy(s, installed->second, folder + name);
    }
  }
};

}  // namespace

std::unique_ptr<Action> NewMoveFileAction() { return std::make_unique<MoveFileAction>(); }

}  // namespace wyx::msi::detail
