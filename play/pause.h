// Pause and single step. Writer: the frame (its pause key toggles, the step key asks for one
// step); the frame also hands it to the render, which says so on the picture.
#pragma once

extern bool paused;  // the simulation (boxes, particles, shadows, throws, the grab) stands still
