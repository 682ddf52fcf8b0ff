// Web setups in wyxpack: media blocks packed as 7z archives beside the setup, their mirror
// addresses, and the "Web Media Block" lines that make a block current before the script lines
// that take their files from it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/script/setup_script.h"

namespace wyx::pack {

// One web media block of the source.
struct WebBlock {
  std::string name;                  // the block's name, a file name ("web1")
  std::string folder;                // what it holds, as written (relative to the source's folder)
  std::vector<std::string> mirrors;  // addresses tried in order
  std::string where;                 // "FILE:LINE" of its directive in the source
};

// The archive's file name beside the setup: the name the engine looks for and downloads to.
std::string WebBlockArchiveName(const WebBlock& block);

// Takes the directives
//   web-block "NAME" "FOLDER"     the block NAME holds FOLDER's files (packed as NAME.7zip)
//   web-mirror "NAME" "URL"       a mirror address of NAME (repeatable; tried in order)
// given as the keyword and its values. False for another keyword; std::invalid_argument with
// the reason for a directive that is wrong.
bool ReadWebDirective(const std::vector<std::string>& words, std::vector<WebBlock>& blocks);

// What every block needs once the whole source is read (at least one mirror): the reason
// as std::invalid_argument otherwise.
void CheckWebBlocks(const std::vector<WebBlock>& blocks);

// The mirror list of the block's "Web Media Block" line: the addresses joined by "$NEWLINE$",
// which the engine expands to a line break; an address ending in "/" names the folder that
// holds the archive.
std::string MirrorListParameter(const WebBlock& block);

// Gives every "Web Media Block" line of `script` a third parameter, the packed size in bytes of
// its block's archive in `folder`, so the engine can tell a runaway download from the block.
void RecordPackedSizes(script::SetupScript& script, const std::vector<WebBlock>& blocks,
                       const std::filesystem::path& folder);

// The block a line's media folder names ("web1\" or "web1", any case); null for another.
const WebBlock* BlockOfMedia(std::string_view media, const std::vector<WebBlock>& blocks);

// A line's media folder as the engine reads it: "OFFLINE\" (the local data) or a web block's
// "NAME\", either written in any case with or without the "\"; std::invalid_argument for
// anything else, which the engine would never find.
std::string LineMediaFolder(std::string_view media, const std::vector<WebBlock>& blocks);

// Packs every file and folder under `folder` into a 7z archive at `target`, each entry below
// `prefix` + "/" when a prefix is given, in sorted order. Links and special files are refused.
// With a password the archive and its names are encrypted (through the 7z program, which
// reads the password on its input, never on its command line). The target is replaced whole
// or not at all. `generated` (name, content) are files written beside the folder's own (an
// unencrypted archive only); one whose name a file of the folder has already is refused.
// std::runtime_error with the reason on failure.
void Pack7z(const std::filesystem::path& folder, const std::filesystem::path& target, const std::string& prefix = "",
            const std::string& password = "",
            const std::vector<std::pair<std::string, std::string>>& generated = {});

}  // namespace wyx::pack
