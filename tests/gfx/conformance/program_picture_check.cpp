// The program's picture checks as a program of their own, for a test that runs the program
// where no test program of ours can start it (the Windows program under Wine):
//   program_picture_check PLAIN.png PLAIN.json [SHIFT.png SHIFT.json]
//   program_picture_check --same-scene REFERENCE.png OTHER.png
// The plain picture gets the checks of one picture; with a Shift picture of the same run, also
// the checks that compare the two and the shadows (the terrain is read from
// ./data/test_map0.x: run it from the repository root). Prints one line per check and a closing
// count; exits 0 when every check passed, 1 when one failed, 2 on unreadable input. With
// --same-scene it compares another device's picture of the same run with the reference's.

#include <cstdio>
#include <string>
#include <utility>

#include "tests/gfx/conformance/program_picture_checks.h"

using namespace program_pictures;

namespace {

int passed = 0, failed = 0;

void report(const char* name, const Failures& failures) {
    if (failures.empty()) {
        std::printf("PASS %s\n", name);
        passed++;
        return;
    }
    std::printf("FAIL %s\n", name);
    for (const std::string& line : failures) std::printf("     %s\n", line.c_str());
    failed++;
}

bool load(const char* png, const char* json, Shot& shot) {
    if (!read_picture(png, shot.picture)) {
        std::fprintf(stderr, "program_picture_check: %s: not a readable picture\n", png);
        return false;
    }
    if (!read_state(json, shot.state)) {
        std::fprintf(stderr, "program_picture_check: %s: not a readable state file\n", json);
        return false;
    }
    return true;
}

int compare_scenes(const char* reference_path, const char* other_path) {
    Picture reference, other;
    for (auto [path, picture] : {std::pair{reference_path, &reference}, std::pair{other_path, &other}}) {
        if (!read_picture(path, *picture)) {
            std::fprintf(stderr, "program_picture_check: %s: not a readable picture\n", path);
            return 2;
        }
    }
    std::string measured;
    report("same scene", check_same_scene(reference, other, &measured));
    std::printf("%s\n", measured.c_str());
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--same-scene") return compare_scenes(argv[2], argv[3]);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr,
                     "usage: program_picture_check PLAIN.png PLAIN.json [SHIFT.png SHIFT.json]\n"
                     "       program_picture_check --same-scene REFERENCE.png OTHER.png\n");
        return 2;
    }
    Shot plain, shift;
    if (!load(argv[1], argv[2], plain)) return 2;
    if (argc == 5 && !load(argv[3], argv[4], shift)) return 2;

    for (const PlainCheck& check : PLAIN_CHECKS) report(check.name, check.run(plain));
    report("text letters follow the string", check_text_letters_follow_the_string(plain));
    if (argc == 5) {
        report("boxes drawn where projected", check_boxes_drawn_where_projected(plain, shift));
        report("shadows darken the ground", check_shadows_darken_the_ground(shift, "./data/test_map0.x"));
        report("Shift shows lines and no faces", check_shift_shows_lines_and_no_faces(plain, shift));
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
