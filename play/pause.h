// Pause and single step. Writer: the frame (P toggles, N asks for one step); the scene pass
// reads paused to say so on the picture.
#pragma once

extern bool paused;  // the simulation (boxes, particles, shadows, throws, the grab) stands still
