// The terrain: one static triangle mesh loaded at start-up, kept as a drawable mesh with one
// texture per material and as a collision table of triangles with unit face normals, plus the
// search structures the segment query runs on (octant bins, 8 x 8 cell masks, flat frames).
//
// A Terrain is a value: the world holds one (play/world.h), tests and tools make their own.
// Writers: terrain_load / terrain_load_triangles fill it (terrain/terrain_load.cpp), which
// has the terrain index build every search structure (terrain/index.cpp); terrain_release
// releases mesh and textures and clears loaded, leaving the tables. Everyone else only reads
// (the queries: terrain/query.cpp, terrain/query_fast.cpp, both through the one exact test of
// terrain/flat_frame.h), but for the query's scratch (seen stamps) and the cached turns of the
// face normals, which a query and the box step write through a const Terrain. Terrain space
// is mesh-file space times the load's scale; world space is terrain space plus origin
// (always 0).
//
// Every per-triangle table is sized to the map at its load (and its bins and grids with it):
// a load allocates, a query or a step never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vec3.h"

struct Mesh;
struct Texture;

// A map may use every vertex 16-bit indices can name; a surface made of that many vertices
// has fewer than twice as many faces. Larger meshes are refused.
inline constexpr int TERRAIN_MAX_VERTICES = 65535;
inline constexpr int TERRAIN_MAX_TRIANGLES = 2 * TERRAIN_MAX_VERTICES;
// The largest map file taken, refused from its size before it is read. The largest map the
// limits allow, written as text with nine significant digits, a normal for every face corner,
// texture coordinates and a material per face, is about 20 MB; this leaves room for three times
// that in comments, indentation and materials beyond the 16 that count. It is also the largest
// decompressed .x the mesh loader accepts.
inline constexpr size_t TERRAIN_MAX_FILE_BYTES = size_t{64} << 20;
inline constexpr int TERRAIN_MAX_MATERIALS = 16;
inline constexpr int TERRAIN_BINS = 11;
inline constexpr int TERRAIN_PATH_MAX = 256;
inline constexpr int GRID_CELLS = 8;
inline constexpr int BIN_UPPER = 8;
inline constexpr int BIN_LOWER = 9;
inline constexpr int BIN_MIXED = 10;
// Terrain coordinates beyond +-TERRAIN_MAX_COORD are refused at load: the flat-frame products
// of larger ones overflow a float. Query ends beyond +-TERRAIN_QUERY_MAX_COORD (or not finite)
// cross nothing: their squares would overflow and fake a crossing at a non-finite point.
inline constexpr float TERRAIN_MAX_COORD = 1.0e6f;
inline constexpr float TERRAIN_QUERY_MAX_COORD = 1.0e15f;

struct TerrainTriangle {
    Vec3 corner[3];
};

// --- the fast query's own tables (built by terrain/index.cpp from the structures above) ---
struct TerrainTriangleBounds {
    double n[3];     // the flat frame's +y in terrain space
    double h;        // flat height of corner 0
    double g[3][3];  // edge functions g.P - o, inside positive
    double o[3];
    double centre[3];
    double radius;   // largest L1 distance of a corner from centre
    double edge;     // longest edge, L1
    double size;     // largest L1 norm of a corner
    // The exact test's second tier (terrain/flat_frame.h, flat_edge_test): how far outside each
    // flat-frame edge value (s_ab, s_bc, s_ca) may fall and still count as a crossing at the
    // edge, and the sign of the inside; side 0 for a triangle too thin to be given any.
    float edge_slack[3];
    float edge_side;
};

// Candidate enumeration without a mask test per triangle. Lists 0..10 are the bins, list 11 is
// every triangle in index order. For each grid cell and list, a bitset over the list's
// positions marks the triangles whose cell mask holds that cell.
inline constexpr int TERRAIN_ALL_LIST = TERRAIN_BINS;
inline constexpr int TERRAIN_LIST_COUNT = TERRAIN_BINS + 1;
inline constexpr int TERRAIN_GRID_CELL_COUNT = GRID_CELLS * GRID_CELLS;
// Each list needs its count / 64 words rounded up; a cell's words are the lists' one after
// the other (cell_words of them), the cells one after the other.
struct TerrainCellBits {
    int list_offset[TERRAIN_LIST_COUNT];
    int list_words[TERRAIN_LIST_COUNT];
    int cell_words;
    std::vector<uint64_t> words;  // TERRAIN_GRID_CELL_COUNT * cell_words
};

// Cells per axis of the fine grid: about one triangle per cell, at most this many.
inline constexpr int FINE_MAX_CELLS = 512;

// One (cell, triangle) pair of the fine grid: the triangle with its widened xz bounds rounded
// outward to float, so that a cell's candidates are screened without leaving the cell's list.
struct TerrainFineEntry {
    float lo_x, hi_x, lo_z, hi_z;
    int32_t triangle;
};

// The fine xz grid short segments take their candidates from.
struct TerrainFineGrid {
    int nx, nz;
    double x0, z0, inv_cw, inv_cd;
    int query_max_cells;              // segments over more cells take the coarse cells instead
    std::vector<int32_t> start;       // nx * nz + 1: where each cell's entries begin
    std::vector<TerrainFineEntry> entries;  // the listed (cell, triangle) pairs, by cell
    std::vector<int32_t> everywhere;  // triangles tried on every fine search
    int everywhere_count;
    std::vector<double> lo_x, hi_x;   // widened xz bounds, per triangle
    std::vector<double> lo_z, hi_z;
    std::vector<int8_t> bin_of;
};

// The turn that brings face normal t onto +y, as scale_along_axis would compute it from the
// normal, kept with the normal's bits it came from (other normals recompute it).
struct TerrainNormalTurn {
    Vec3 normal;
    float azimuth, tilt;
    bool ready;
};

// What queries write while they run: which triangles this query has met already (a stamp per
// triangle), and the normal turns the box step caches. Reset by every load.
struct TerrainScratch {
    std::vector<uint32_t> seen_stamp;  // per triangle
    uint32_t current_stamp;
    std::vector<TerrainNormalTurn> normal_turns;  // per triangle
};

// Per-triangle tables hold triangle_count entries after a load (the bins their own counts).
struct Terrain {
    std::vector<TerrainTriangle> triangles;  // terrain space, mesh face order
    std::vector<Vec3> face_normals;          // unit, zero for a zero-area triangle
    int32_t triangle_count;
    Mesh* mesh;                                        // drawable mesh, owned
    Texture* textures[TERRAIN_MAX_MATERIALS];          // texture of material i or empty
    uint32_t material_count;                           // at most 16
    Vec3 origin;                                       // world position of terrain space
    int32_t loaded;
    // One more each time the triangle tables are built (a load): a memo of this terrain's
    // answers compares it to know the answers are still its own.
    uint32_t generation;

    // Search structures, built once at load.
    std::vector<int32_t> bins[TERRAIN_BINS];  // ascending triangle indices
    int32_t bin_counts[TERRAIN_BINS];
    std::vector<uint32_t> cell_mask_low;      // grid rows 0-3
    std::vector<uint32_t> cell_mask_high;     // grid rows 4-7
    float grid_half_x;
    float grid_half_z;
    std::vector<float> tilt;                  // radians, 0..pi
    std::vector<float> azimuth;               // radians, -pi..pi
    std::vector<TerrainTriangle> flat_triangles;
    std::vector<TerrainTriangleBounds> query_bounds;
    TerrainCellBits cell_bits;
    TerrainFineGrid fine_grid;

    mutable TerrainScratch scratch;
};

// Loads an .x mesh into tr, scales its positions by scale in place (the
// drawn mesh is scaled too), loads each material's texture from beside the mesh file, tables its
// triangles and normals and builds the search structures. Returns 1 on success. Returns 0 when
// tr is loaded already (nothing changes), and 0 with the cause on stderr when the file
// cannot be loaded or is unfit: larger than TERRAIN_MAX_FILE_BYTES, more than
// TERRAIN_MAX_VERTICES vertices or TERRAIN_MAX_TRIANGLES faces (refused, not cut: a terrain
// drawn with faces the boxes fall through would be wrong; a file's size and its Mesh headers'
// counts are checked before its lists are read, so an oversized file is not parsed whole),
// no memory for its tables, a face naming a vertex the
// mesh lacks, or a position beyond +-TERRAIN_MAX_COORD (or not finite) once scaled. A failed load leaves tr
// unloaded and releases whatever it made. A missing texture, or one whose path does not fit in
// TERRAIN_PATH_MAX characters, leaves its textures[] entry empty and the load goes on.
// Only the first TERRAIN_MAX_MATERIALS materials count. terrain_release undoes a load.
// texture_max_side, when not 0, refuses (as above: the entry stays empty) every texture whose
// side exceeds it, from the image's header: for a fuzzer, which would spend its time decoding
// large images; 0 takes the image decoders' own limits, as the program does.
int terrain_load(Terrain& tr, const char* path, float scale, int texture_max_side = 0);

// Builds a loaded terrain straight from triangles in terrain space, with no mesh or textures
// (material_count 0): the collision half of terrain_load, for tools, tests and benchmarks.
// Same result rules; count must be 0..TERRAIN_MAX_TRIANGLES and every coordinate within
// +-TERRAIN_MAX_COORD.
int terrain_load_triangles(Terrain& tr, const TerrainTriangle* triangles, int count);
// Releases the terrain's mesh and textures and clears loaded, so that it can be loaded again;
// the triangle table stays until the next load. Releasing twice does nothing more.
void terrain_release(Terrain& tr);

// Splits path at its last '/' or '\' into the name after it and the directory with its
// separator (empty when there is none). Each output, when given, is a buffer of TERRAIN_PATH_MAX
// characters; a part that does not fit is cut to fit, always terminated. Returns 1 when every
// requested part fitted whole, 0 when one was cut.
int split_path(const char* path, char* file_out, char* dir_out);

// --- search structures, built by every load (terrain/index.cpp) in this order, each from those
// before it:
//  - face normals: unit (c1 - c0) x (c2 - c1), zero for a zero-area triangle;
//  - bins: each triangle into one bin, octant bin k when all corners lie in octant k, else
//    BIN_UPPER, BIN_LOWER or BIN_MIXED by the halves its corners lie in; ascending index
//    within a bin;
//  - cell masks: half extents = twice the mean absolute corner x and z; each triangle's mask =
//    cells its edges cross plus cells whose centre it covers (xz projection);
//  - flat frames: tilt and azimuth that turn each triangle's plane level, and the triangle
//    turned by them (rotate_azimuth_tilt);
//  - the fast query's bounds, cell bitsets and fine grid, from all of the above. ---
// 4 * [y < 0] + 2 * [x < 0] + [z < 0]; a coordinate of exactly 0 counts as non-negative.
inline int octant_of(Vec3 p) { return 4 * (p.y < 0.0f) + 2 * (p.x < 0.0f) + (p.z < 0.0f); }
// Cells of the terrain's 8 x 8 grid touched by the xz projection of a -> b (low: rows 0-3).
void segment_cell_mask(const Terrain& tr, Vec3 a, Vec3 b, uint32_t& low_out, uint32_t& high_out);
// 1 when p lies in abc projected on xz: the three edge values all positive or none positive.
int point_in_triangle_xz(Vec3 p, Vec3 a, Vec3 b, Vec3 c);
// rotate_pair(v.x, v.z, azimuth_turn), then rotate_pair(v.z, v.y, tilt_turn).
void rotate_azimuth_tilt(Vec3& v, float azimuth_turn, float tilt_turn);

// --- the query ---
// Does the world-space segment p0 -> p1 (passed by value) cross a triangle? 1 with the nearest
// crossing to p0: tri_out, when given, gets the triangle index (into face_normals) and hit_out,
// when given, the crossing point in world space; at equal distance the triangle met first in
// the search order wins. 0 when nothing is crossed, the terrain is not loaded, or an end is not
// finite or beyond +-TERRAIN_QUERY_MAX_COORD; then nothing is written. Allocates nothing; writes only tr's scratch.
// Drops candidates early only where the exact test provably rejects them, so its answers are
// bit for bit those of terrain_query_segment_reference (terrain/query.cpp).
int terrain_query_segment(const Terrain& tr, Vec3 p0, Vec3 p1, int32_t* tri_out, Vec3* hit_out);

// True only when it is certain that terrain_query_segment answers 0 for every segment between
// two of the given world-space points (at most 16): every triangle near them has all of them
// clearly on one side of its plane. False proves nothing. Writes only tr's scratch.
bool terrain_points_clear(const Terrain& tr, const Vec3* points, int count);

// The same query without any shortcut beyond the bins and cell masks: every candidate that
// shares a cell with the segment gets the exact test. Kept as the yardstick the fast query is
// checked against (same result, triangle and crossing-point bits).
int terrain_query_segment_reference(const Terrain& tr, Vec3 p0, Vec3 p1, int32_t* tri_out, Vec3* hit_out);

// Exact test of the terrain-space segment p0 -> p1 against triangle t, in the triangle's flat
// frame; 1 with the crossing point in terrain space (when hit_out is given); 2 with it when the
// crossing point lies just outside the flat triangle, within its edge slack (a crossing at an
// edge, which the queries take only when no test answers 1: terrain/flat_frame.h). A triangle counts
// from both sides; a segment parallel to its plane never crosses it, nor any segment a triangle
// of zero area (a zero face normal, or corners that collapse onto a point or a line once
// turned flat). 0 for a t out of range.
int segment_hits_triangle(const Terrain& tr, int t, Vec3 p0, Vec3 p1, Vec3* hit_out);
