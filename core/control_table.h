// Every key and mouse action of the program in one table: which keys (virtual-key codes), how
// each is read (held, pressed or dragged, with a key that must be held with it), what each does
// (an action) and the words the help panel and the README's controls table show for it, a row
// per line of that list. Nothing writes it. The frame, the player controls and the grab read
// their actions through core/control_state.h; the help panel draws the words.
#pragma once

#include <cstdint>

#include "platform/keys/keys.h"

enum class ControlAction : uint8_t {
    steer_up,
    steer_down,
    steer_left,
    steer_right,
    lift,              // the player's box goes up while held
    throw_box,         // a new box along the view
    orbit,             // the camera turns round the player's box with the cursor
    zoom_in,           // the camera one notch nearer the player's box (as the wheel turned away)
    zoom_out,          // one notch farther
    camera_home,       // the camera's distance and angles as the scene set them
    grab,              // a box picked under the cursor follows it
    grab_by_left,      // the same, started by the left button with Ctrl (touchpads)
    layout_chain,      // the scenes 0, 1, 2
    layout_pins,
    layout_crowd,
    wireframes,        // boxes drawn as coloured edges while held
    pause,             // pause or resume the simulation
    step,              // one frame of simulation while paused
    slower,            // the next slower rate of simulated frames per drawn frame
    faster,            // the next faster
    help,              // show or hide the help panel
    stats,             // show or hide the stats panel
    save_snapshot,     // the state to the next numbered snapshot file
    load_snapshot,     // the newest snapshot file replaces the world
    quit,
};
inline constexpr int CONTROL_ACTION_COUNT = static_cast<int>(ControlAction::quit) + 1;

enum class ControlKind : uint8_t {
    held,     // acts in every frame its key is down
    pressed,  // acts once, in the frame its key goes down
    drag,     // starts when its key goes down, lasts while the key is held, follows the cursor
};

struct ControlBinding {
    int key;  // virtual-key code (platform/keys/keys.h)
    ControlAction action;
};

inline constexpr int CONTROL_ROW_BINDINGS = 4;

struct ControlRow {
    const char* input;   // as the user names it: "F1 / F2 / F3", "left mouse button + drag"
    const char* effect;  // what it does, in the user's words
    ControlKind kind;
    int modifier;        // virtual-key code that must be down when the key goes down; 0: none
    int binding_count;
    ControlBinding bindings[CONTROL_ROW_BINDINGS];  // in the order the input names them
};

// The order is the help panel's and the README's, top to bottom.
inline constexpr ControlRow CONTROL_TABLE[] = {
    {"arrow keys", "tip and roll your box", ControlKind::held, 0, 4,
     {{VK_UP, ControlAction::steer_up},
      {VK_DOWN, ControlAction::steer_down},
      {VK_LEFT, ControlAction::steer_left},
      {VK_RIGHT, ControlAction::steer_right}}},
    {"Numpad 0 / Space (held)", "lift your box", ControlKind::held, 0, 2,
     {{VK_NUMPAD0, ControlAction::lift}, {VK_SPACE, ControlAction::lift}}},
    {"right mouse button", "throw a new box along the view", ControlKind::pressed, 0, 1,
     {{VK_RBUTTON, ControlAction::throw_box}}},
    {"left mouse button + drag", "orbit the camera", ControlKind::drag, 0, 1,
     {{VK_LBUTTON, ControlAction::orbit}}},
    {"mouse wheel, + / -", "zoom the camera in / out", ControlKind::pressed, 0, 4,
     {{VK_OEM_PLUS, ControlAction::zoom_in},
      {VK_ADD, ControlAction::zoom_in},
      {VK_OEM_MINUS, ControlAction::zoom_out},
      {VK_SUBTRACT, ControlAction::zoom_out}}},
    {"Home", "put the camera back", ControlKind::pressed, 0, 1,
     {{VK_HOME, ControlAction::camera_home}}},
    {"middle button + drag", "grab a box and pull it about", ControlKind::drag, 0, 1,
     {{VK_MBUTTON, ControlAction::grab}}},
    {"Ctrl + left button + drag", "grab a box (for touchpads)", ControlKind::drag, VK_CONTROL, 1,
     {{VK_LBUTTON, ControlAction::grab_by_left}}},
    {"F1 / F2 / F3", "chain / pins / crowd scene", ControlKind::pressed, 0, 3,
     {{VK_F1, ControlAction::layout_chain},
      {VK_F2, ControlAction::layout_pins},
      {VK_F3, ControlAction::layout_crowd}}},
    {"Shift (held)", "show the boxes as wireframes", ControlKind::held, 0, 1,
     {{VK_SHIFT, ControlAction::wireframes}}},
    {"P / N", "pause, resume / step while paused", ControlKind::pressed, 0, 2,
     {{VK_P, ControlAction::pause}, {VK_N, ControlAction::step}}},
    {"[ / ]", "slower / faster motion", ControlKind::pressed, 0, 2,
     {{VK_OEM_4, ControlAction::slower}, {VK_OEM_6, ControlAction::faster}}},
    {"H", "show or hide the list of keys", ControlKind::pressed, 0, 1,
     {{VK_H, ControlAction::help}}},
    {"F4", "show or hide the stats", ControlKind::pressed, 0, 1,
     {{VK_F4, ControlAction::stats}}},
    {"F5", "save a snapshot to a numbered file", ControlKind::pressed, 0, 1,
     {{VK_F5, ControlAction::save_snapshot}}},
    {"F9", "load the newest snapshot", ControlKind::pressed, 0, 1,
     {{VK_F9, ControlAction::load_snapshot}}},
    {"Esc", "quit", ControlKind::pressed, 0, 1, {{VK_ESCAPE, ControlAction::quit}}},
};
inline constexpr int CONTROL_ROW_COUNT =
    static_cast<int>(sizeof CONTROL_TABLE / sizeof CONTROL_TABLE[0]);

// The row that binds action; the table's first row for an action it lacks (the table test
// proves every action is bound, and all the keys of an action in one row).
constexpr const ControlRow& control_row(ControlAction action) {
    for (const ControlRow& row : CONTROL_TABLE)
        for (int i = 0; i < row.binding_count; ++i)
            if (row.bindings[i].action == action) return row;
    return CONTROL_TABLE[0];
}
// The first virtual-key code bound to action (the one its row names first); 0 for none. An
// action may have further keys in its row (Numpad 0 and Space both lift).
constexpr int control_key(ControlAction action) {
    for (const ControlRow& row : CONTROL_TABLE)
        for (int i = 0; i < row.binding_count; ++i)
            if (row.bindings[i].action == action) return row.bindings[i].key;
    return 0;
}
