// Drawing of the particles (the blob shadows) and of the box wireframes, both as vertices from
// memory in the one 24-byte format (gfx/scene_vertex.h). Called by the scene pass with lighting
// off, after it has selected that format.
#pragma once

#include <cstdint>

#include "gfx/scene_vertex.h"

inline constexpr uint32_t WIRE_CYAN = 0xFF00FFFFu;    // bottom front edge
inline constexpr uint32_t WIRE_RED = 0xFFFF0000u;     // other bottom edges
inline constexpr uint32_t WIRE_YELLOW = 0xFFFFFF00u;  // top edges
inline constexpr uint32_t WIRE_WHITE = 0xFFFFFFFFu;   // upright edges

// Each live particle as a textured square (triangle fan of its two diagonals' ends).
struct BoxPool;
struct ParticleTable;

void particles_draw(const ParticleTable& particles);
// Twelve coloured lines per live box, between its corner points.
void draw_box_wireframes(const BoxPool& pool);
void draw_line(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t colour);
