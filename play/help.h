// The keys and mouse actions with what they do: the one list that the help panel (H) draws
// and the README's controls table shows (a test holds the README to it).
// Writer of help_visible: the frame's H key (toggle). The scene pass reads both.
#pragma once

#include <cstdint>

struct ControlHelp {
    const char* input;   // as the user names it: "F1 / F2", "left mouse button + drag"
    const char* effect;  // what it does
};

inline constexpr int CONTROL_HELP_COUNT = 11;
extern const ControlHelp control_help[CONTROL_HELP_COUNT];

// Shown at the bottom of the picture during the first HELP_HINT_FRAMES frames of a run (three
// seconds at 25 frames per second).
inline constexpr const char* HELP_HINT = "press H to see the keys";
inline constexpr int32_t HELP_HINT_FRAMES = 75;

extern bool help_visible;
