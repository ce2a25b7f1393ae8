// Grabbing a box with the mouse: the middle button (or Ctrl + left button) picks the box under
// the cursor; while the button is held the box is pulled toward the point under the cursor at
// the distance where it was picked; on release it keeps the velocity it has.
// The grab is part of the World. Writers: grab_update (once per frame, before the box step) and
// grab_release; the scene pass reads grab.box to highlight the held box, the camera orbit reads
// grab_holds_left_button.
#pragma once

#include <cstdint>

#include "math/vec3.h"

// The pull is a damped spring: each step the box's mean corner velocity is set to
// GRAB_STIFFNESS of the way to the target, at most GRAB_MAX_SPEED world units per step, which
// is less than the box's thinnest side, so the corner sweeps still catch the terrain.
inline constexpr float GRAB_STIFFNESS = 0.25f;
inline constexpr float GRAB_MAX_SPEED = 0.4f;

struct GrabState {
    int32_t box;       // slot of the held box, -1 when none
    int32_t button;    // virtual-key code of the button that holds it
    float distance;    // from the eye to the picked point, world units
    Vec3 offset;       // picked point minus the box's centre at the pick, world units
    Vec3 target;       // where the picked point is pulled to this frame
};

struct InputSnapshot;
struct World;

// The nearest live box whose faces (12 triangles between its corners) the ray meets before
// the terrain does; its slot with the distance along the ray, or -1.
int32_t pick_box(const World& world, Vec3 origin, Vec3 dir, float* distance_out);
// Adds to every corner velocity of box the change that makes its mean velocity (with the
// impulse it will receive) the spring's velocity toward putting centre + offset at target.
// A target that would put a corner of the box under the ground is first raised until the box
// there rests on it: the pull never presses a box into a slope.
void grab_pull(World& world, int32_t box, Vec3 offset, Vec3 target);

// Once per frame, after the controls and before the box step, with the ray under the cursor
// (the frame makes it from the camera's matrices): a press of the middle button, or of the
// left button while Ctrl is held, picks the box the ray meets first; while that button is held
// the box is pulled toward the point at the picked distance along the ray; its release lets go.
void grab_update(World& world, const InputSnapshot& in, Vec3 ray_origin, Vec3 ray_dir);
// Whether grab_update needs the ray this frame (a grab is held or may start).
bool grab_wants_ray(const World& world, const InputSnapshot& in);
void grab_release(World& world);
// True while the left button (with Ctrl) holds a box: the left button then does not orbit.
bool grab_holds_left_button(const World& world);
