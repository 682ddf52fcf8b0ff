// What the engine and its plug-in host (apps/wyxplug) say to each other over the framed channel
// of engine/channel/frames.h. Header only: the host includes nothing else of the engine.
//
//   engine -> host   'Q' request: window id, library path, variables, stored state
//                    'S' stop: the user cancelled; the progress callback answers 0 from now on
//   host -> engine   'P' progress: percent, text
//                    'R' result: the first call's answer, the result text (empty unless the
//                        answer was a length within the bound)
//                    'E' failure before the first call: why (no library, no export)
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/channel/frames.h"

namespace wyx::exec::plugin {

// The longest result text, and so the longest text of any message: a larger length is a failure.
inline constexpr std::int32_t kMaxResultLength = 64 << 20;
// The longest payload of a message: a result of the longest text with its fields.
static_assert(channel::kMaxPayload == std::uint32_t(kMaxResultLength) + 64);
// The longest progress text the host passes on; a longer one is cut.
inline constexpr std::size_t kMaxProgressText = 64 << 10;

// The host's descriptors: the channel and the run's shared data cell (a 4-byte memory file).
inline constexpr int kChannelFd = 3;
inline constexpr int kDataCellFd = 4;

enum : char { kRequest = 'Q', kStop = 'S', kProgress = 'P', kResult = 'R', kFailure = 'E' };

}  // namespace wyx::exec::plugin
