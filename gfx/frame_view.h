// What one frame's picture shows besides the world: the text line's values and the overlays.
// The frame fills it after its update and hands it to render_frame, which only reads it; the
// renderer reads neither the keyboard nor the flags of the frame.
#pragma once

#include <cstdint>

// The stats panel's figures: the last box step's counts (physics/box_step.h StepStats) and the
// last timed frame's costs.
struct StatsView {
    int32_t pool_size, live, resting, awake;
    int32_t pairs_tested, pairs_touching;
    int32_t corner_sweeps;
    float step_ms;   // the box step
    float draw_ms;   // render_frame: the scene and the present
    float frame_ms;  // the frame's whole work: update, drawing and video, without the pacing wait
};

struct FrameView {
    int32_t fps;          // frames counted in the last whole second
    int32_t update_ms;    // this frame's update work, ms
    bool speed_shown;     // a player box exists: its speed is on the text line
    float player_speed;   // that box's largest corner speed, world units per step
    bool paused;          // "paused" on the text line
    bool wireframes;      // boxes drawn as their coloured edges instead of meshes
    bool help_visible;    // the help panel over the scene
    bool help_hint;       // the hint that names the help key, at the bottom (the first seconds)
    int32_t time_rate;    // simulated frames per drawn frame as a power of two; shown unless 0
    const char* message;  // a short notice under the text line (a file saved, a load refused, a full pool); null: none
    const char* missing_file;  // a data file the run goes on without (the terrain), or nullptr
    bool stats_visible;   // the stats panel (F4)
    StatsView stats;
};
