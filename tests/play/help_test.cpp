// The table of controls: the README's controls table is its rows, word for word; its actions
// are read as their rows say (pressed, held, dragged, with a modifier); and the player's
// controls answer to the keys the table names for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/input_read.h"
#include "core/control_state.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "tests/support/test_world.h"

namespace {

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The rows of the first table under "## Controls": (input, effect), header and rule skipped.
std::vector<std::pair<std::string, std::string>> readme_controls(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    bool in_section = false;
    int table_line = 0;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (in_section) break;
            in_section = line == "## Controls";
            continue;
        }
        if (!in_section) continue;
        if (line.rfind("|", 0) != 0) {
            if (table_line > 0) break;
            continue;
        }
        if (++table_line <= 2) continue;
        // | input | effect |: backquoted names and escaped bars are not used in the table.
        const size_t middle = line.find('|', 1);
        const size_t end = line.rfind('|');
        if (middle == std::string::npos || end <= middle) continue;
        rows.push_back({trim(line.substr(1, middle - 1)), trim(line.substr(middle + 1, end - middle - 1))});
    }
    return rows;
}

TEST(ControlTable, ReadmeControlsTableIsTheTable) {
    const char* source = std::getenv("STAKOVIN_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which names the source folder";
    const auto rows = readme_controls(std::string(source) + "/README.md");
    // The whole table as it should stand, to paste into the README.
    std::ostringstream expected;
    expected << "| input | effect |\n|---|---|\n";
    for (const ControlRow& c : CONTROL_TABLE) expected << "| " << c.input << " | " << c.effect << " |\n";
    ASSERT_EQ(rows.size(), static_cast<size_t>(CONTROL_ROW_COUNT))
        << "the README's controls table should read:\n" << expected.str();
    for (int i = 0; i < CONTROL_ROW_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].first, CONTROL_TABLE[i].input) << "the table should read:\n" << expected.str();
        EXPECT_EQ(rows[i].second, CONTROL_TABLE[i].effect) << "the table should read:\n" << expected.str();
    }
}

// Keys come through the platform's input override and the frame's keyboard snapshot.
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        platform_input_override(true);
        snapshot({});
        snapshot({});  // previous and current both clear
    }
    void TearDown() override { platform_input_override(false); }

    // One frame's keyboard snapshot with exactly these keys down.
    static void snapshot(std::initializer_list<int> keys) {
        uint8_t state[256] = {};
        for (int k : keys) state[k] = KEY_DOWN_BIT;
        platform_input_set(state);
        read_keyboard(input);
    }
};

// Two snapshots (the previous frame's keys, this frame's) and what each read says of one action.
TEST_F(Keys, ActionsAreReadAsTheirRowsSay) {
    const int ctrl = control_row(ControlAction::grab_by_left).modifier;
    const int left = control_key(ControlAction::grab_by_left);
    const int pause = control_key(ControlAction::pause);
    const int shift = control_key(ControlAction::wireframes);
    ASSERT_NE(ctrl, 0);
    struct {
        const char* name;
        ControlAction action;
        std::initializer_list<int> before, now;
        bool pressed, held;
    } cases[] = {
        {"a key going down is pressed and held", ControlAction::pause, {}, {pause}, true, true},
        {"a key kept down is held only", ControlAction::pause, {pause}, {pause}, false, true},
        {"a key let go is neither", ControlAction::pause, {pause}, {}, false, false},
        {"a held key with others down", ControlAction::wireframes, {}, {shift, pause}, true, true},
        {"a drag starts with its modifier", ControlAction::grab_by_left, {ctrl}, {ctrl, left}, true, true},
        {"a drag without its modifier does not start", ControlAction::grab_by_left, {}, {left}, false, true},
        {"a modifier coming after the key starts nothing", ControlAction::grab_by_left, {left}, {ctrl, left},
         false, true},
        {"a drag goes on when its modifier is let go", ControlAction::grab_by_left, {ctrl, left}, {left},
         false, true},
        {"the modifier alone is nothing", ControlAction::grab_by_left, {}, {ctrl}, false, false},
        // Actions with more than one key (their row names them all).
        {"the second key of an action", ControlAction::lift, {}, {VK_SPACE}, true, true},
        {"another key of the action going down while one is held", ControlAction::zoom_in,
         {VK_OEM_PLUS}, {VK_OEM_PLUS, VK_ADD}, true, true},
        {"a key of the row's other action", ControlAction::zoom_in, {}, {VK_SUBTRACT}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        snapshot(c.before);
        snapshot(c.now);
        EXPECT_EQ(control_pressed(input, c.action), c.pressed);
        EXPECT_EQ(control_held(input, c.action), c.held);
    }
}

// The player's controls read the keys the table names for their actions (the table is what
// the help panel and the README promise).
class PlayerKeys : public Keys {
protected:
    void SetUp() override {
        Keys::SetUp();
        fresh_world();
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
        world().player_box = box_create(world().pool, 2.0f, 5.0f, -3.0f, 0.0f, 0);
        ASSERT_EQ(world().player_box, 0);
        world().camera = {};
        world().drag_last_x = 0;
        world().drag_last_y = 0;
    }
    void TearDown() override {
        box_pool_free(world().pool);
        Keys::TearDown();
    }
};

TEST_F(PlayerKeys, SteeringLiftAndThrowAnswerToTheTablesKeys) {
    const struct {
        ControlAction action;
        uint16_t bit;
    } steering[] = {
        {ControlAction::steer_up, CONTROL_UP},
        {ControlAction::steer_down, CONTROL_DOWN},
        {ControlAction::steer_left, CONTROL_LEFT},
        {ControlAction::steer_right, CONTROL_RIGHT},
    };
    for (const auto& s : steering) {
        SCOPED_TRACE(static_cast<int>(s.action));
        snapshot({control_key(s.action)});
        player_control_update(world(), input);
        EXPECT_EQ(world().pool.boxes[world().player_box].control, s.bit);
    }

    snapshot({});
    world().pool.boxes[world().player_box].impulse = {};
    snapshot({control_key(ControlAction::lift)});
    player_control_update(world(), input);
    EXPECT_GT(world().pool.boxes[world().player_box].impulse.y, 0.0f);

    snapshot({});
    int live = 0;
    for (int i = 0; i < world().pool.count; i++) live += world().pool.boxes[i].in_use == 1;
    snapshot({control_key(ControlAction::throw_box)});
    player_control_update(world(), input);
    int after = 0;
    for (int i = 0; i < world().pool.count; i++) after += world().pool.boxes[i].in_use == 1;
    EXPECT_EQ(after, live + 1);
}

TEST_F(PlayerKeys, TheOrbitFollowsADragOfTheTablesButton) {
    const int button = control_key(ControlAction::orbit);
    platform_input_set_cursor(100, 100);
    snapshot({button});
    camera_orbit_update(world(), input);
    platform_input_set_cursor(140, 100);
    snapshot({button});
    camera_orbit_update(world(), input);
    EXPECT_GT(world().camera.yaw, 0.0f);
}

}  // namespace
