// Checks of the real program's pictures, the same on every device: a run writes its last frame
// (--screenshot) and its simulation state (--state); these read both, project the boxes with the
// camera matrices the program uses, and check the picture where those projections land. The
// Linux screenshot test calls them on the OpenGL program's pictures, the checker program
// (program_picture_check) on the Windows program's pictures under Wine.
//
// A plain picture is the last of 100 frames from the start-up camera; a Shift picture the same
// run with Shift held from the first frame (wireframes, no box faces).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/vec3.h"
#include "platform/device/device.h"

namespace program_pictures {

// Every limit of the checks, defined once for all devices. Pixels are of the 800 x 600 picture,
// luminances and channel differences in 0..255.
namespace tolerance {
// How far the player box's projected centre may lie from the picture's centre (the camera
// orbits it but trails behind it by a frame or so).
inline constexpr float PLAYER_FROM_CENTRE = 80.0f;
// The ground in the lower half: the most black pixels (a fraction of them), the least mean
// luminance and luminance deviation, the least number of distinct colours (15-bit), and the
// least share of green-dominated pixels in the bottom band (grass in front of the camera).
inline constexpr float GROUND_MOST_BLACK = 0.01f;
inline constexpr float GROUND_LEAST_MEAN = 30.0f;
inline constexpr float GROUND_LEAST_DEVIATION = 5.0f;
inline constexpr int GROUND_LEAST_COLOURS = 60;
inline constexpr float GROUND_LEAST_GREEN = 0.5f;
// A text pixel: white at alpha 180 over the scene gives a light grey, its lowest channel above
// this and its channels no further apart than TEXT_MOST_SPREAD.
inline constexpr int TEXT_LEAST_CHANNEL = 140;
inline constexpr int TEXT_MOST_SPREAD = 50;
// Text pixels a text must have at least, and a place without text at most.
inline constexpr int TEXT_LEAST_INK = 30;
inline constexpr int NO_TEXT_MOST_INK = 5;
// The glyphs of the text line: at least this many separate characters, and at least this many
// different shapes among them (a font drawing every character alike gives one).
inline constexpr int GLYPHS_LEAST = 6;
inline constexpr int GLYPH_SHAPES_LEAST = 4;
// Two characters of the same box size are the same shape when at most this share of their
// pixels differ (the same letter twice differs only in its edges' antialiasing).
inline constexpr float GLYPH_SAME_MOST_DIFFERENT = 0.1f;
// Mean absolute channel difference of a 5 x 5 patch between the plain and the Shift picture
// above which the box's faces count as drawn; the least share of visible boxes that must show
// them (the rest may hide behind each other) and the least number of boxes looked at.
inline constexpr float FACE_DIFFERENCE = 20.0f;
inline constexpr float FACES_LEAST_SHARE = 0.9f;
inline constexpr int BOXES_LEAST = 5;
// A shadow's middle is darker than this fraction of the ground 2.5 units around it; packed
// boxes put shadows and lines into each other's rings, so this share of shadows must show.
inline constexpr float SHADOW_MOST_BRIGHTNESS = 0.85f;
inline constexpr float SHADOW_RING = 2.5f;
inline constexpr float SHADOWS_LEAST_SHARE = 2.0f / 3.0f;
inline constexpr int SHADOWS_LEAST = 3;
// A line colour matches within this per channel; at least LINE_LEAST pixels of each colour.
inline constexpr int LINE_COLOUR_MATCH = 40;
inline constexpr int LINE_LEAST = 10;
// Two devices' pictures of the same run (one device against another's picture of its own run of
// the same seed and input), compared below the text line, whose rows show each host's own rate
// and times: the mean absolute channel difference at most SCENE_MEAN_DIFFERENCE, and at most
// SCENE_APART_SHARE of the pixels further apart than SCENE_APART in some channel (edges that
// the two rasterisers place a pixel apart, texels filtered a little differently).
inline constexpr int TEXT_LINE_BOTTOM = 40;
inline constexpr float SCENE_MEAN_DIFFERENCE = 2.0f;
inline constexpr int SCENE_APART = 64;
inline constexpr float SCENE_APART_SHARE = 0.01f;
}  // namespace tolerance

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    float luminance(int x, int y) const {
        const uint8_t* p = at(x, y);
        return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
};

struct BoxState {
    int in_use = 0;
    Vec3 centre{};
};

struct RunState {
    int frame = -1;
    int player_box = -1;
    Vec3 eye{};
    float yaw = 0, pitch = 0, roll = 0;
    std::vector<BoxState> boxes;
};

bool read_picture(const std::string& path, Picture& out);
bool read_state(const std::string& path, RunState& out);

// The program's camera matrices, rebuilt from the state: world point -> picture pixel.
struct Projector {
    GfxMatrix view_projection;
    explicit Projector(const RunState& s);
    // False when the point is behind the eye.
    bool pixel(Vec3 p, float& x, float& y) const;
};

// One run's picture and state.
struct Shot {
    Picture picture;
    RunState state;
};

// Each check returns what it found wrong, one line each: empty when the picture passes.
using Failures = std::vector<std::string>;

// The picture is 800 x 600.
Failures check_picture_size(const Shot& plain);
// The player box projects near the middle of the picture, and its wood shows there.
Failures check_player_box_in_the_middle(const Shot& plain);
// The ground in the lower half is lit, textured (no flat colour) and grass in front.
Failures check_terrain_textured_and_lit(const Shot& plain);
// The text line sits at the top left: the rate at (10, 10), the player box's speed at (300, 10),
// nothing above them nor between them.
Failures check_text_line_at_the_top_left(const Shot& plain);
// The rate's text ("NNfps / Nms") is drawn as separate characters of different shapes.
Failures check_text_glyphs_differ(const Shot& plain);
// The rate's characters look as the characters of "NNfps / Nms" do: the 's' that ends it is
// drawn like the 's' of "fps", and unlike the 'm' before it. It needs a font whose advances are
// whole pixels (each character's cell then lands on the pixel grid alike): the Windows
// program's checker runs it.
Failures check_text_letters_follow_the_string(const Shot& plain);
// Where each box's centre projects, the plain picture shows its faces and the Shift picture
// something else; the player box among them.
Failures check_boxes_drawn_where_projected(const Shot& plain, const Shot& shift);
// The shadow of each box, cast along the scene's light onto the terrain loaded from
// terrain_path, is darker than the ground around it in the Shift picture.
Failures check_shadows_darken_the_ground(const Shot& shift, const std::string& terrain_path);
// The Shift picture shows lines in four colours; the plain one none; both ran the same
// simulation.
Failures check_shift_shows_lines_and_no_faces(const Shot& plain, const Shot& shift);

// The two pictures are of the same size and show the same scene below the text line, within
// the tolerance above. `measured` gets the figures ("mean difference M, P % of pixels apart").
Failures check_same_scene(const Picture& reference, const Picture& other, std::string* measured = nullptr);

// A named check, so a test or the checker program can run them all from one table.
struct PlainCheck {
    const char* name;
    Failures (*run)(const Shot& plain);
};
inline constexpr PlainCheck PLAIN_CHECKS[] = {
    {"picture size", check_picture_size},
    {"player box in the middle", check_player_box_in_the_middle},
    {"terrain textured and lit", check_terrain_textured_and_lit},
    {"text line at the top left", check_text_line_at_the_top_left},
    {"text glyphs differ", check_text_glyphs_differ},
};

}  // namespace program_pictures
