// The 7z program as the reader of encrypted 7z archives, which libarchive cannot decrypt.
// It runs without a shell (posix_spawnp); the password goes to its standard input, never on
// its command line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wyx::archive {

struct ToolEntry {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t mtime = 0;  // FILETIME
  bool directory = false;
  bool link = false;
};

enum class ToolResult { Ok, WrongPassword, Damaged, Missing, Cancelled };

// "7z l -slt": the entries of the archive.
ToolResult SevenZipList(const std::string& archive, const std::string& password,
                        std::vector<ToolEntry>& entries);

// "7z x" into `folder` (an empty private folder). `onFile` gets each file name as 7z
// announces it, `onPercent` the share of the archive's data written so far (0 to 100) as 7z
// tells it while a file is written; each answers whether to go on, and false stops the program.
ToolResult SevenZipExtract(const std::string& archive, const std::string& password,
                           const std::string& folder,
                           const std::function<bool(const std::string&)>& onFile,
                           const std::function<bool(int)>& onPercent = {});

// True when the file starts with the 7z signature.
bool IsSevenZipFile(const std::string& path);

}  // namespace wyx::archive
