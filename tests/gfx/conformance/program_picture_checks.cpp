/*
 * Judges rendered pictures and returns each finding as a line of text, so an empty list means the
 * check passed. read_picture and read_state fill the two halves of a Shot, and the check functions
 * then take loaded shots by const reference, so they can run in any order. Where a check needs to
 * know where an object lies, it builds a Projector from the run's state, turns world points into
 * pixels and samples the picture there. Other checks count pixels in fixed regions, cut the text
 * line into characters or compare two pictures. The limits come from the tolerance constants.
 */
#include "tests/gfx/conformance/program_picture_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "gfx/render.h"
#include "platform/image/texture.h"
#include "play/shadow.h"
#include "terrain/terrain.h"

namespace program_pictures {

namespace {

namespace tol = tolerance;

// The numbers after `key` in the JSON text, from position `from`.
std::vector<float> numbers_after(const std::string& text, const std::string& key, size_t& from, size_t count) {
    // An unknown key gives an empty list and leaves `from` as it was. A list shorter than `count`
    // means the text ended first, so callers test the size.
    std::vector<float> out;
    size_t p = text.find("\"" + key + "\"", from);
    if (p == std::string::npos) return out;
    // Steps over the key and its two quotes, 5 characters for "eye", so that a digit inside a key
    // is not read as a value.
    p += key.size() + 2;
    // Characters that cannot start a number are skipped, brackets and later keys included, so the
    // values wanted must come directly after the key.
    while (out.size() < count && p < text.size()) {
        const char c = text[p];
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            char* end = nullptr;
            out.push_back(std::strtof(text.c_str() + p, &end));
            // Goes on where strtof stopped, so an exponent as in 1.5e-3 is consumed with its
            // number and not read as a second one.
            p = static_cast<size_t>(end - text.c_str());
        } else {
            p++;
        }
    }
    // The next search starts behind the last number read, which is why callers sharing one
    // position must ask for keys in the order of the text.
    from = p;
    return out;
}

// The values are passed as doubles, so a format may use floating conversions only: counts are
// printed with %.0f, not %d. Arguments the format does not use are ignored, and text beyond 255
// characters is cut.
std::string fmt(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char line[256];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    return line;
}

bool in_picture(const Picture& p, int x, int y) { return x >= 0 && y >= 0 && x < p.width && y < p.height; }

// Median luminance of the 5 x 5 pixels around (cx, cy): a one-pixel line crossing it does not
// count.
float patch_luminance(const Picture& p, int cx, int cy) {
    float v[25];
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; y++) {
        for (int x = cx - 2; x <= cx + 2; x++) {
            if (in_picture(p, x, y)) v[n++] = p.luminance(x, y);
        }
    }
    // Only the n values filled in are sorted. A full patch takes the 13th of 25; at a corner pixel
    // of the picture 9 remain and the 5th is taken. A patch wholly outside gives 0.
    std::sort(v, v + n);
    return n ? v[n / 2] : 0.0f;
}

// Mean over the 5 x 5 pixels of the three channel differences added together, so the scale is 0 to
// 765: a difference of 10 in each channel gives 30. Pixels outside either picture are left out,
// and if none remain the result is 0, which reads as "no difference".
float patch_difference(const Picture& a, const Picture& b, int cx, int cy) {
    float sum = 0.0f;
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; y++) {
        for (int x = cx - 2; x <= cx + 2; x++) {
            if (!in_picture(a, x, y) || !in_picture(b, x, y)) continue;
            for (int c = 0; c < 3; c++) sum += std::fabs(float(a.at(x, y)[c]) - float(b.at(x, y)[c]));
            n++;
        }
    }
    return n ? sum / n : 0.0f;
}

// The rectangle is half-open, and a negative x1 or y1 stands for the picture's right or bottom
// edge. It is not clipped, so the caller must keep it inside the picture.
int count_colour(const Picture& p, int r, int g, int b, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = p.width;
    if (y1 < 0) y1 = p.height;
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const uint8_t* q = p.at(x, y);
            n += std::abs(q[0] - r) < tol::LINE_COLOUR_MATCH && std::abs(q[1] - g) < tol::LINE_COLOUR_MATCH &&
                 std::abs(q[2] - b) < tol::LINE_COLOUR_MATCH;
        }
    }
    return n;
}

// Text is recognised as bright and nearly grey: the darkest channel must be above a floor and the
// channels close together. For (250, 250, 240) the darkest is 240 and the spread 10.
bool is_text_pixel(const Picture& p, int x, int y) {
    const uint8_t* q = p.at(x, y);
    const int lo = std::min({q[0], q[1], q[2]}), hi = std::max({q[0], q[1], q[2]});
    return lo > tol::TEXT_LEAST_CHANNEL && hi - lo < tol::TEXT_MOST_SPREAD;
}

// Clips the rectangle to the picture, so a region that lies outside a small picture counts 0
// instead of reading past its pixels.
int text_ink(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); y++) {
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); x++) n += is_text_pixel(p, x, y);
    }
    return n;
}

// The rate's text: drawn from (10, 10), at most this far right and down.
constexpr int RATE_X0 = 10, RATE_X1 = 150, TEXT_Y0 = 10, TEXT_Y1 = 32;
// Columns searched for the speed's text, on the same rows as the rate's.
constexpr int SPEED_X0 = 300, SPEED_X1 = 400;

// One character of the text line: its columns and the ink inside its bounding box.
struct Glyph {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // half-open
    std::vector<bool> ink;               // (x1 - x0) * (y1 - y0), row by row
};

// The characters of a text line: runs of columns with ink, cut where a column has none.
std::vector<Glyph> glyphs_of(const Picture& p, int x0, int x1, int y0, int y1) {
    std::vector<Glyph> out;
    auto column_ink = [&](int x) {
        for (int y = y0; y < y1; y++)
            if (is_text_pixel(p, x, y)) return true;
        return false;
    };
    // The header has no step: a blank column advances x by one, a character moves it to the first
    // column after its run. Letters that touch therefore come out as one character.
    for (int x = x0; x < x1;) {
        if (!column_ink(x)) {
            x++;
            continue;
        }
        Glyph g;
        g.x0 = x;
        while (x < x1 && column_ink(x)) x++;
        g.x1 = x;
        // The vertical bounds start crossed over, so the first ink pixel sets both. The run has
        // ink in each of its columns, so the box is never left empty.
        g.y0 = y1;
        g.y1 = y0;
        for (int y = y0; y < y1; y++) {
            for (int gx = g.x0; gx < g.x1; gx++) {
                if (is_text_pixel(p, gx, y)) {
                    g.y0 = std::min(g.y0, y);
                    g.y1 = std::max(g.y1, y + 1);
                }
            }
        }
        // Ink is stored once the box is final, with the blank rows above and below trimmed off.
        // same_shape relies on this row order when it compares by index.
        for (int y = g.y0; y < g.y1; y++)
            for (int gx = g.x0; gx < g.x1; gx++) g.ink.push_back(is_text_pixel(p, gx, y));
        out.push_back(std::move(g));
    }
    return out;
}

// Two characters have the same shape when their boxes are the same size and few of their pixels
// differ.
bool same_shape(const Glyph& a, const Glyph& b) {
    // Equal box sizes also mean ink lists of equal length, which the loop below needs to index
    // both. Positions are not compared, so the same letter at two places matches.
    if (a.x1 - a.x0 != b.x1 - b.x0 || a.y1 - a.y0 != b.y1 - b.y0) return false;
    size_t differ = 0;
    for (size_t i = 0; i < a.ink.size(); i++) differ += a.ink[i] != b.ink[i];
    // The allowance is a share of the box's area, so larger characters may differ in more pixels.
    return static_cast<float>(differ) <= tol::GLYPH_SAME_MOST_DIFFERENT * static_cast<float>(a.ink.size());
}

}  // namespace

// Reads the keys in one forward pass: frame, player_box, eye, yaw, pitch, roll, then in_use and
// centre for each box. A writer that changes this order makes the read fail or pick up wrong
// values.
bool read_state(const std::string& path, RunState& s) {
    std::ifstream f(path);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    size_t at = 0;
    auto frame = numbers_after(text, "frame", at, 1);
    auto pb = numbers_after(text, "player_box", at, 1);
    auto eye = numbers_after(text, "eye", at, 3);
    auto yaw = numbers_after(text, "yaw", at, 1);
    auto pitch = numbers_after(text, "pitch", at, 1);
    auto roll = numbers_after(text, "roll", at, 1);
    // Nothing has been stored in s up to here, so a file with an incomplete head leaves the
    // caller's state unchanged.
    if (frame.size() != 1 || pb.size() != 1 || eye.size() != 3 || yaw.empty() || pitch.empty() || roll.empty())
        return false;
    s.frame = static_cast<int>(frame[0]);
    s.player_box = static_cast<int>(pb[0]);
    s.eye = {eye[0], eye[1], eye[2]};
    s.yaw = yaw[0];
    s.pitch = pitch[0];
    s.roll = roll[0];
    s.boxes.clear();
    for (;;) {
        // Each round takes one in_use and the centre after it, until no in_use is left. An
        // incomplete centre fails the whole file, because player_box is an index into this list
        // and a dropped box would shift the ones after it.
        size_t probe = at;
        auto in_use = numbers_after(text, "in_use", probe, 1);
        if (in_use.empty()) break;
        auto centre = numbers_after(text, "centre", probe, 3);
        if (centre.size() != 3) return false;
        s.boxes.push_back({static_cast<int>(in_use[0]), {centre[0], centre[1], centre[2]}});
        at = probe;
    }
    // A state without boxes counts as unreadable.
    return !s.boxes.empty();
}

// Takes size and pixels from level 0 and gives the texture back afterwards; its levels must not be
// read after the release. When loading fails, `out` is not touched.
bool read_picture(const std::string& path, Picture& out) {
    Texture* t = texture_load_file(path.c_str());
    if (t == nullptr) return false;
    out.width = t->levels[0].width;
    out.height = t->levels[0].height;
    out.rgba = t->levels[0].rgba;
    texture_release(t);
    return true;
}

// Rebuilds the camera of the run. Unrotated it looks along +z with +y up; both vectors are turned
// by the same angles, since a roll shows in the up vector and not in the direction of view.
Projector::Projector(const RunState& s) {
    Vec3 forward = {0, 0, 1}, up = {0, 1, 0};
    rotate_roll_pitch_yaw(forward, s.roll, s.pitch, s.yaw);
    rotate_roll_pitch_yaw(up, s.roll, s.pitch, s.yaw);
    const GfxVector eye = {s.eye.x, s.eye.y, s.eye.z};
    const GfxVector at = {s.eye.x + forward.x, s.eye.y + forward.y, s.eye.z + forward.z};
    const GfxVector upv = {up.x, up.y, up.z};
    GfxMatrix view, projection;
    matrix_look_at_lh(&view, &eye, &at, &upv);
    matrix_perspective_fov_lh(&projection, CAMERA_FOV, CAMERA_ASPECT, CAMERA_NEAR, CAMERA_FAR);
    // View comes first, then projection, matching the row vectors used in pixel(), where the
    // translation part sits in m[12] to m[15].
    matrix_multiply(&view_projection, &view, &projection);
}

bool Projector::pixel(Vec3 p, float& x, float& y) const {
    const float* m = view_projection.m;
    // The fourth component of the transformed point, which for this projection is its depth in
    // front of the camera. Points not beyond the near plane are refused, since dividing by a
    // negative depth would mirror them into the picture. x and y are then left unset.
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w <= CAMERA_NEAR) return false;
    const GfxVector c = vector_transform_coord({p.x, p.y, p.z}, view_projection);
    // Maps -1..1 to pixels, with y turned over because rows count downwards: c.y = 1 is row 0 and
    // c.y = 0 the middle. The result can lie outside the picture, so callers test it.
    x = (c.x + 1.0f) * 0.5f * SCREEN_WIDTH;
    y = (1.0f - c.y) * 0.5f * SCREEN_HEIGHT;
    return true;
}

// Projected positions are computed for SCREEN_WIDTH x SCREEN_HEIGHT, so the checks that use them
// only hit the right pixels in a picture of this size.
Failures check_picture_size(const Shot& plain) {
    const Picture& p = plain.picture;
    if (p.width == SCREEN_WIDTH && p.height == SCREEN_HEIGHT) return {};
    return {fmt("the picture is %.0f x %.0f, not %.0f x %.0f", p.width, p.height, SCREEN_WIDTH, SCREEN_HEIGHT)};
}

Failures check_player_box_in_the_middle(const Shot& plain) {
    const RunState& s = plain.state;
    const Picture& p = plain.picture;
    // The index comes from the state file and must be tested before it is used on the boxes below.
    if (s.player_box < 0 || s.player_box >= static_cast<int>(s.boxes.size()))
        return {fmt("player box %.0f is not among the %.0f boxes", s.player_box, double(s.boxes.size()))};
    float x, y;
    if (!Projector(s).pixel(s.boxes[static_cast<size_t>(s.player_box)].centre, x, y))
        return {"the player box is behind the camera"};
    Failures f;
    const float cx = 0.5f * SCREEN_WIDTH, cy = 0.5f * SCREEN_HEIGHT;
    // Each axis is tested by itself, so the allowed area is a square around the centre.
    if (std::fabs(x - cx) > tol::PLAYER_FROM_CENTRE || std::fabs(y - cy) > tol::PLAYER_FROM_CENTRE)
        f.push_back(fmt("the player box projects to (%.1f, %.1f), more than %.0f from (%.0f, ...)", x, y,
                        tol::PLAYER_FROM_CENTRE, cx));
    // Wood, not grass: red at least as strong as green around the box's centre.
    double red = 0, green = 0;
    // Samples up to 9 x 9 pixels; those outside the picture are skipped and n counts the rest.
    int n = 0;
    for (int py = static_cast<int>(y) - 4; py <= static_cast<int>(y) + 4; py++) {
        for (int px = static_cast<int>(x) - 4; px <= static_cast<int>(x) + 4; px++) {
            if (!in_picture(p, px, py)) continue;
            red += p.at(px, py)[0];
            green += p.at(px, py)[1];
            n++;
        }
    }
    // No sample at all fails as well, and the message then prints 0 instead of dividing by n.
    // Equal red and green pass.
    if (n == 0 || red < green)
        f.push_back(fmt("no wood at the player box's centre: mean red %.1f, green %.1f", n ? red / n : 0,
                        n ? green / n : 0));
    return f;
}

Failures check_terrain_textured_and_lit(const Shot& plain) {
    const Picture& p = plain.picture;
    // The lower half looks at the ground: hardly a black pixel, many colours, visible contrast.
    int black = 0;
    double sum = 0, sum2 = 0;
    // One flag for each 15-bit colour, 32768 in all.
    std::vector<bool> seen(1 << 15, false);
    int distinct = 0;
    // Subtracting the half keeps the count equal to the rows of the loop when the height is odd: a
    // height of 5 gives rows 2 to 4, three rows.
    const int n = p.width * (p.height - p.height / 2);
    for (int y = p.height / 2; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            const uint8_t* q = p.at(x, y);
            black += q[0] < 8 && q[1] < 8 && q[2] < 8;
            const float l = p.luminance(x, y);
            sum += l;
            sum2 += l * l;
            // Keeps the top five bits of each channel, so shades that differ only in the low three
            // bits count as one colour. (255, 128, 0) becomes 31, 16, 0 and the key 31744 + 512 =
            // 32256.
            const int key = (q[0] >> 3) << 10 | (q[1] >> 3) << 5 | (q[2] >> 3);
            if (!seen[static_cast<size_t>(key)]) {
                seen[static_cast<size_t>(key)] = true;
                distinct++;
            }
        }
    }
    // The bottom fifth, right in front of the camera: grass.
    int green = 0, band = 0;
    // For a height of 600 these are rows 480 to 599.
    for (int y = p.height - p.height / 5; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            const uint8_t* q = p.at(x, y);
            // Green must be strictly the strongest channel, so grey pixels do not count as grass.
            green += q[1] > q[0] && q[1] > q[2];
            band++;
        }
    }
    Failures f;
    // Has to come before the divisions by n.
    if (n == 0) return {"the picture is empty"};
    // Deviation as the root of the mean square less the squared mean: luminances 10 and 30 give
    // 500 - 400 = 100, so 10. On an even picture rounding can bring the difference just below
    // zero, and the max keeps the root from becoming NaN.
    const double mean = sum / n, deviation = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    if (black > n * tol::GROUND_MOST_BLACK) f.push_back(fmt("%.0f black pixels in the lower half", black));
    if (mean <= tol::GROUND_LEAST_MEAN) f.push_back(fmt("the ground is dark: mean luminance %.1f", mean));
    if (distinct <= tol::GROUND_LEAST_COLOURS) f.push_back(fmt("the ground has only %.0f colours", distinct));
    if (deviation <= tol::GROUND_LEAST_DEVIATION)
        f.push_back(fmt("the ground is flat: luminance deviation %.2f", deviation));
    if (green <= band * tol::GROUND_LEAST_GREEN)
        f.push_back(fmt("the ground in front is not grass: %.0f of %.0f pixels green", green, band));
    return f;
}

Failures check_text_line_at_the_top_left(const Shot& plain) {
    const Picture& p = plain.picture;
    Failures f;
    // Two regions must hold ink and two must be nearly free of it. The second pair makes text fail
    // that is misplaced or smeared across the line, even when enough of its ink lands in the
    // expected places.
    const int rate = text_ink(p, RATE_X0, TEXT_Y0, RATE_X1 - 10, TEXT_Y1);
    const int speed = text_ink(p, SPEED_X0, TEXT_Y0, SPEED_X1, TEXT_Y1);
    // The end is exclusive, so this covers rows 0 to 8 and leaves one row of slack above the text.
    const int above = text_ink(p, 0, 0, p.width, TEXT_Y0 - 1);
    const int between = text_ink(p, RATE_X1, TEXT_Y0, SPEED_X0 - 10, TEXT_Y1);
    if (rate <= tol::TEXT_LEAST_INK) f.push_back(fmt("the rate's text has %.0f text pixels", rate));
    if (speed <= tol::TEXT_LEAST_INK) f.push_back(fmt("the speed's text has %.0f text pixels", speed));
    if (above >= tol::NO_TEXT_MOST_INK) f.push_back(fmt("%.0f text pixels above the text line", above));
    if (between >= tol::NO_TEXT_MOST_INK) f.push_back(fmt("%.0f text pixels between the two texts", between));
    return f;
}

Failures check_text_glyphs_differ(const Shot& plain) {
    const Picture& p = plain.picture;
    if (p.width < RATE_X1 || p.height < TEXT_Y1) return {"the picture has no room for the text line"};
    // A row above and below, for a font whose ink reaches past the line's nominal box.
    const std::vector<Glyph> glyphs = glyphs_of(p, RATE_X0 - 2, RATE_X1, TEXT_Y0 - 2, TEXT_Y1 + 2);
    // Holds the first character of each shape found, and later ones are compared with these: the
    // characters of "1001" would give two shapes. The pointers stay valid because glyphs is not
    // changed after this.
    std::vector<const Glyph*> shapes;
    for (const Glyph& g : glyphs) {
        bool known = false;
        for (const Glyph* s : shapes) known = known || same_shape(g, *s);
        if (!known) shapes.push_back(&g);
    }
    Failures f;
    // The two limits catch different failures: too few characters when letters are missing or run
    // together, too few shapes when each letter is drawn as the same block.
    if (static_cast<int>(glyphs.size()) < tol::GLYPHS_LEAST)
        f.push_back(fmt("the rate's text shows %.0f separate characters, fewer than %.0f", double(glyphs.size()),
                        tol::GLYPHS_LEAST));
    if (static_cast<int>(shapes.size()) < tol::GLYPH_SHAPES_LEAST)
        f.push_back(fmt("the rate's %.0f characters have only %.0f different shapes", double(glyphs.size()),
                        double(shapes.size())));
    return f;
}

Failures check_text_letters_follow_the_string(const Shot& plain) {
    const Picture& p = plain.picture;
    if (p.width < RATE_X1 || p.height < TEXT_Y1) return {"the picture has no room for the text line"};
    const std::vector<Glyph> glyphs = glyphs_of(p, RATE_X0 - 2, RATE_X1, TEXT_Y0 - 2, TEXT_Y1 + 2);
    const size_t n = glyphs.size();
    // From the end: s, m, the update time's digits, '/', then the 's' of "fps".
    if (n < 6) return {fmt("the rate's text shows %.0f separate characters", double(n))};
    Failures f;
    const Glyph& last = glyphs[n - 1];
    // Different letters must differ in shape; the test further down asks the reverse, that a
    // repeated letter looks the same.
    if (same_shape(glyphs[n - 2], last)) f.push_back("the 'm' and the 's' of \"ms\" look alike");
    bool s_of_fps = false;
    // Leaves out the last three characters, the 's', the 'm' and a digit: with 10 characters it
    // tries 0 to 6. Adding to i instead of subtracting from n avoids wrapping the unsigned count.
    for (size_t i = 0; i + 3 < n; i++) s_of_fps = s_of_fps || same_shape(glyphs[i], last);
    if (!s_of_fps) f.push_back("the 's' of \"ms\" looks like no character before \"/\"");
    return f;
}

Failures check_boxes_drawn_where_projected(const Shot& plain, const Shot& shift) {
    const RunState& s = plain.state;
    // The plain run's camera and boxes serve for both pictures, which presumes that both runs
    // moved alike; check_shift_shows_lines_and_no_faces compares the box centres.
    const Projector projector(s);
    Failures f;
    int checked = 0, differing = 0;
    for (size_t i = 0; i < s.boxes.size(); i++) {
        if (s.boxes[i].in_use != 1) continue;
        float x, y;
        if (!projector.pixel(s.boxes[i].centre, x, y)) continue;
        if (x < 5 || y < 40 || x > SCREEN_WIDTH - 5 || y > SCREEN_HEIGHT - 5) continue;  // off it or under the text
        checked++;
        // With Shift the faces are gone, so the pixels at a box's centre change if its face was
        // visible. A box hidden behind another object may show no change, so only a share of them
        // has to.
        const float d = patch_difference(plain.picture, shift.picture, static_cast<int>(x), static_cast<int>(y));
        differing += d > tol::FACE_DIFFERENCE;
        // The player's box gets no such allowance: if it is in the picture, its own patch must
        // differ.
        if (static_cast<int>(i) == s.player_box && d <= tol::FACE_DIFFERENCE)
            f.push_back(fmt("the player box at (%.1f, %.1f) looks the same with Shift (difference %.1f)", x, y, d));
    }
    // Needed beside the share below, which 0 of 0 boxes would meet.
    if (checked < tol::BOXES_LEAST) f.push_back(fmt("only %.0f boxes project into the picture", checked));
    if (differing < checked * tol::FACES_LEAST_SHARE)
        f.push_back(fmt("the faces of only %.0f of %.0f boxes are seen", differing, checked));
    return f;
}

Failures check_shadows_darken_the_ground(const Shot& shift, const std::string& terrain_path) {
    // A terrain of its own (a few megabytes of search tables: on the heap).
    std::unique_ptr<Terrain> terrain(new Terrain());
    // Only a result of 1 counts as loaded.
    if (terrain_load(*terrain, terrain_path.c_str(), 8.0f) != 1) return {terrain_path + ": cannot load"};
    const Vec3 light = SCENE_LIGHT_DIRECTION;
    const Projector projector(shift.state);
    const Picture& p = shift.picture;
    int shadows = 0, darker = 0;
    for (const BoxState& b : shift.state.boxes) {
        if (b.in_use != 1) continue;
        int32_t tri;
        Vec3 g;
        // Follows the light from the box's centre to the ground; the hit point g is where the
        // middle of its shadow should lie. A box with no ground within 5 times the light vector is
        // passed over.
        if (!terrain_query_segment(*terrain, b.centre, b.centre + 5.0f * light, &tri, &g)) continue;
        float x, y;
        if (!projector.pixel(g, x, y) || x < 20 || y < 40 || x > p.width - 20 || y > p.height - 20) continue;
        // The ground around it on four sides, where no shadow of this box reaches.
        float ring = 0;
        int ring_n = 0;
        const float r = tol::SHADOW_RING;
        const Vec3 offsets[4] = {{r, 0, 0}, {-r, 0, 0}, {0, 0, r}, {0, 0, -r}};
        // The four points keep the height of g and do not follow the slope. Those outside the
        // picture or under the text line are left out, and the mean is taken over the rest.
        for (Vec3 o : offsets) {
            float rx, ry;
            if (!projector.pixel(g + o, rx, ry) || rx < 0 || ry < 40 || rx >= p.width || ry >= p.height) continue;
            ring += patch_luminance(p, static_cast<int>(rx), static_cast<int>(ry));
            ring_n++;
        }
        if (ring_n == 0) continue;
        const float inside = patch_luminance(p, static_cast<int>(x), static_cast<int>(y));
        shadows++;
        // The shadow must be darker than a set share of the surrounding mean, not merely below it:
        // ring patches of 90, 110, 80 and 120 give a mean of 100 to scale.
        darker += inside < tol::SHADOW_MOST_BRIGHTNESS * ring / static_cast<float>(ring_n);
    }
    terrain_release(*terrain);
    // Tested first because with no shadows found the share test below would pass.
    if (shadows < tol::SHADOWS_LEAST) return {fmt("only %.0f shadows fall into the picture", shadows)};
    if (darker < shadows * tol::SHADOWS_LEAST_SHARE)
        return {fmt("only %.0f of %.0f shadows are darker than their ground", darker, shadows)};
    return {};
}

Failures check_shift_shows_lines_and_no_faces(const Shot& plain, const Shot& shift) {
    const Picture& b = shift.picture;
    Failures f;
    struct Colour {
        const char* name;
        int r, g, b, y0;  // white is looked for below the text line only
    };
    for (const Colour& c : {Colour{"cyan", 0, 255, 255, 0}, Colour{"red", 255, 0, 0, 0},
                            Colour{"yellow", 255, 255, 0, 0}, Colour{"white", 255, 255, 255, 40}}) {
        // Right and bottom are left at their defaults, so the count runs to the picture's edges.
        const int n = count_colour(b, c.r, c.g, c.b, 0, c.y0);
        if (n <= tol::LINE_LEAST) f.push_back(std::string("Shift shows ") + std::to_string(n) + " " + c.name + " pixels");
    }
    // The plain picture has no line colours: its boxes are textured faces.
    if (const int n = count_colour(plain.picture, 0, 255, 255); n != 0)
        f.push_back(fmt("the plain picture has %.0f cyan pixels", n));
    // The same simulation ran under both pictures: Shift changes only the drawing.
    if (plain.state.boxes.size() != shift.state.boxes.size()) {
        f.push_back(fmt("%.0f boxes in the plain run, %.0f with Shift", double(plain.state.boxes.size()),
                        double(shift.state.boxes.size())));
        // Leaves before the loop, which uses one index for both lists.
        return f;
    }
    for (size_t i = 0; i < plain.state.boxes.size(); i++) {
        const Vec3 a = plain.state.boxes[i].centre, c = shift.state.boxes[i].centre;
        // Compares exactly, without a tolerance: the smallest difference in a centre means that
        // the two runs went apart.
        if (a.x != c.x || a.y != c.y || a.z != c.z)
            f.push_back(fmt("box %.0f moved differently with Shift (x %.6g vs %.6g)", double(i), a.x, c.x));
    }
    return f;
}

Failures check_same_scene(const Picture& reference, const Picture& other, std::string* measured) {
    Failures failures;
    if (reference.width != other.width || reference.height != other.height || reference.width <= 0 ||
        reference.height <= tolerance::TEXT_LINE_BOTTOM) {
        failures.push_back("the pictures are " + std::to_string(reference.width) + " x " +
                           std::to_string(reference.height) + " and " + std::to_string(other.width) + " x " +
                           std::to_string(other.height));
        // `measured` is not written on this path. Past this point there is at least one pixel to
        // compare, so the divisions below have no zero divisor.
        return failures;
    }
    double sum = 0.0;
    long apart = 0;
    long pixels = 0;
    // The rows of the text line are left out of the comparison.
    for (int y = tolerance::TEXT_LINE_BOTTOM; y < reference.height; y++) {
        for (int x = 0; x < reference.width; x++) {
            const uint8_t* a = reference.at(x, y);
            const uint8_t* b = other.at(x, y);
            int most = 0;
            for (int c = 0; c < 3; c++) {
                const int d = std::abs(int{a[c]} - int{b[c]});
                sum += d;
                // A pixel is judged by its worst channel: (10, 20, 30) against (12, 50, 30) adds
                // 32 to the sum and is held against the limit with 30.
                most = std::max(most, d);
            }
            apart += most > tolerance::SCENE_APART;
            pixels++;
        }
    }
    // Per channel, hence the 3; the share below is per pixel.
    const double mean = sum / (3.0 * static_cast<double>(pixels));
    const double share = static_cast<double>(apart) / static_cast<double>(pixels);
    char line[160];
    std::snprintf(line, sizeof line, "mean difference %.2f, %.2f %% of pixels apart", mean, 100.0 * share);
    // Handed out on success too, so the caller can print the figures of a passing run.
    if (measured != nullptr) *measured = line;
    // The mean catches a slight change over the whole picture, the share a strong one confined to
    // a small part that the mean would hide.
    if (mean > tolerance::SCENE_MEAN_DIFFERENCE || share > tolerance::SCENE_APART_SHARE)
        failures.push_back(std::string(line) + ": more than the tolerance allows");
    return failures;
}

}  // namespace program_pictures
