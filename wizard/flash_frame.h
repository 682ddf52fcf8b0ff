// The Flash movie panel TFlashFrame: loading, playing and stopping its movie. No Flash control
// exists here, so every movie ends with the panel's failure caption, as a Windows system
// without one shows it; the panel copies nothing and registers nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/model.h"

namespace wyx::wizard {

// The frame size a movie header gives, in pixels.
struct FlashFrameSize {
  int width = 0, height = 0;
};

// The frame size from the 17 bytes that follow the movie's first 8: N is the number in the
// first 5 bits; the width is the N + 1 bits from bit N + 4, the height the N + 1 bits from bit
// 3N + 4, each divided by 20 (twips to pixels). For a frame rectangle that starts at 0,0 these
// are its right and bottom edges. Nothing when fewer than 17 bytes are given.
std::optional<FlashFrameSize> ReadFlashFrameSize(std::string_view header);
// The same from a movie file (host path); nothing when it cannot be read that far.
std::optional<FlashFrameSize> FlashFrameSizeOfFile(const std::string& host_path);

// TFlashFrame.LoadMovie: the panel has no Flash control to play `movie` with, so its caption
// becomes `failure_text` (the message table's msgFlashFailed); the movie's name is kept in its
// Movie property.
void LoadMovie(ui::Component& panel, const std::string& movie, const std::string& failure_text);
// TFlashFrame.Play and StopMovie: the panel's control plays or stops and goes; without one
// (always here) nothing happens.
void Play(ui::Component& panel);
void StopMovie(ui::Component& panel);

}  // namespace wyx::wizard
