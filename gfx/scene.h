// The scene pass: terrain, box meshes (or their wireframes; the box the mouse holds glowing),
// particles; then one 2D pass (gfx/overlay.h) of the text line ("paused" on it while paused, the
// rate of time unless normal), the message line under it, the stats panel and the help panel or
// its hint; with the state changes between them. And the box world matrix.
// Reads the graphics context, the world and the frame's view.
#pragma once

#include <cstdint>

#include "gfx/frame_view.h"
#include "math/vec3.h"

inline constexpr uint32_t HUD_TEXT_COLOUR = 0xB4FFFFFFu;  // white, alpha 180
inline constexpr int HUD_TEXT_BUFFER = 256;
inline constexpr const char* PAUSED_TEXT = "paused";
inline constexpr int PAUSED_TEXT_X = 500;  // on the text line, right of the speed
// The rate of time unless normal ("time x1/4" .. "time x4"), on the text line right of "paused".
inline constexpr int TIME_RATE_TEXT_X = 600;
// The frame's message (a file saved, a full pool), on its own line under the text line.
inline constexpr int MESSAGE_TEXT_X = 10;
inline constexpr int MESSAGE_TEXT_Y = 36;
// Under the message line when the run goes on without its terrain: the file that was not found.
inline constexpr const char* MISSING_FILE_TEXT = "missing: ";
inline constexpr int MISSING_FILE_Y = 60;

struct Terrain;
struct World;

void draw_scene_pass(const World& world, const FrameView& view);
void draw_terrain(const Terrain& terrain);
// The live boxes of the world's pool; the one the grab holds glows.
void draw_boxes(const World& world);
// (elevation, heading, roll angle) of a box frame: elevation > 0 when front points upward,
// heading 0 along +Z growing toward +X, roll = PI - angle of up about front.
void orientation_angles(Vec3 front, Vec3 up, Vec3& out);
// World = (scale * rotation(yaw, pitch, roll)) * translation; texture -1 binds none. A model
// slot without a mesh draws nothing.
void draw_mesh(float x, float y, float z, float pitch, float yaw, float roll, float scale,
               int32_t texture, int32_t model);
