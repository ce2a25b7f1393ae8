// The SDL shell's translation of its events for the front-end, through the real message poll of
// a headless window: every control's key reaches the program's snapshot from each SDL key or
// button that gives it, presses are latched, SDL's key repeats are not. Events pushed into SDL's
// queue leave its keyboard and mouse state alone, so whatever reads down was latched.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/shell/keyboard.h"
#include "tests/app/every_control.h"
#include "platform/sys/sdl_input.h"
#include "platform/shell/window.h"

namespace {

int32_t default_proc(const PlatformMessage& message) { return platform_default_window_proc(message); }

struct SdlEventCase {
    const char* name;
    SDL_Event event;
    int code;        // the key the event is about
    bool latched;    // read as down afterwards
};

SDL_Event key_down(SDL_Scancode scancode, Uint8 repeat) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event button_down(Uint8 button) {
    SDL_Event event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.state = SDL_PRESSED;
    event.button.button = button;
    return event;
}

TEST(SdlShellTest, KeyPressesAreLatchedAndRepeatsAreNot) {
    const SdlEventCase cases[] = {
        {"key_press", key_down(SDL_SCANCODE_P, 0), VK_P, true},
        {"key_repeat", key_down(SDL_SCANCODE_P, 1), VK_P, false},
        {"left_shift_press", key_down(SDL_SCANCODE_LSHIFT, 0), VK_SHIFT, true},
        {"right_shift_repeat", key_down(SDL_SCANCODE_RSHIFT, 1), VK_SHIFT, false},
        {"button_press", button_down(SDL_BUTTON_RIGHT), VK_RBUTTON, true},
    };
    platform_input_override(false);
    const PlatformWindowDesc desc = {"template", "test stakovin", 0, 0, 64, 48, default_proc, true};
    ASSERT_EQ(platform_create_window(desc), 1);
    PlatformMessage message;
    uint8_t keys[256];
    for (const SdlEventCase& c : cases) {
        SCOPED_TRACE(c.name);
        while (platform_peek_message(&message)) platform_dispatch_message(message);
        platform_get_keyboard_state(keys);
        ASSERT_EQ(keys[c.code], 0);
        SDL_Event event = c.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        while (platform_peek_message(&message)) platform_dispatch_message(message);
        platform_get_keyboard_state(keys);
        EXPECT_EQ(keys[c.code] == KEY_DOWN_BIT, c.latched);
    }
    platform_destroy_window();
}

// The wheel's events reach the core as notches away from the user, whatever the system's
// scrolling direction.
TEST(SdlShellTest, WheelEventsAreNotchesAwayFromTheUser) {
    struct {
        const char* name;
        Sint32 y;
        Uint32 direction;
        int32_t notches;
    } cases[] = {
        {"away", 1, SDL_MOUSEWHEEL_NORMAL, 1},
        {"toward, three notches", -3, SDL_MOUSEWHEEL_NORMAL, -3},
        {"away, natural scrolling", -2, SDL_MOUSEWHEEL_FLIPPED, 2},
    };
    platform_input_override(false);
    const PlatformWindowDesc desc = {"template", "test stakovin", 0, 0, 64, 48, default_proc, true};
    ASSERT_EQ(platform_create_window(desc), 1);
    PlatformMessage message;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (platform_peek_message(&message)) platform_dispatch_message(message);
        platform_take_wheel();
        SDL_Event event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = c.y;
        event.wheel.direction = c.direction;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        while (platform_peek_message(&message)) platform_dispatch_message(message);
        EXPECT_EQ(platform_take_wheel(), c.notches);
    }
    platform_destroy_window();
}

int sdl_button_of(KeyButton button) {
    switch (button) {
        case KeyButton::LEFT: return SDL_BUTTON_LEFT;
        case KeyButton::MIDDLE: return SDL_BUTTON_MIDDLE;
        case KeyButton::RIGHT: return SDL_BUTTON_RIGHT;
        default: return 0;
    }
}

int sdl_source_count(int code) {
    int scancodes[2];
    const int count = platform_sdl_scancodes_of(code, scancodes);
    if (count > 0) return count;
    const ProgramKey* key = program_key(code);
    return key != nullptr && sdl_button_of(key->button) != 0 ? 1 : 0;
}

// The event of a physical key or button going down or up, as SDL's own video driver queues it.
SDL_Event press_event(int code, int source, bool down) {
    SDL_Event event = {};
    int scancodes[2];
    if (platform_sdl_scancodes_of(code, scancodes) > source) {
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(scancodes[source]);
    } else {
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.button = static_cast<Uint8>(sdl_button_of(program_key(code)->button));
    }
    return event;
}

void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

void run_messages() {
    PlatformMessage message;
    while (platform_peek_message(&message)) platform_dispatch_message(message);
}

// Each control of the table through the SDL shell into the program's snapshot: its key's events
// (with the row's modifier held), the messages the loop takes, then read_keyboard; and the wheel.
TEST(SdlShellTest, EveryControlReachesTheSnapshot) {
    platform_input_override(false);
    const PlatformWindowDesc desc = {"template", "test stakovin", 0, 0, 64, 48, default_proc, true};
    ASSERT_EQ(platform_create_window(desc), 1);
    InputSnapshot in = {};
    run_messages();
    read_keyboard(in);
    for (const ControlPress& press : every_control_press(sdl_source_count)) {
        SCOPED_TRACE(press.name);
        if (press.modifier != 0) push(press_event(press.modifier, 0, true));
        push(press_event(press.key, press.source, true));
        run_messages();
        read_keyboard(in);
        expect_control_reached(in, press);
        push(press_event(press.key, press.source, false));
        if (press.modifier != 0) push(press_event(press.modifier, 0, false));
        run_messages();
        read_keyboard(in);
        expect_nothing_held(in);
    }
    for (const Sint32 notches : {1, -2}) {
        SDL_Event wheel = {};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = notches;
        wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(wheel);
        run_messages();
        read_keyboard(in);
        EXPECT_EQ(in.wheel, notches);
    }
    platform_destroy_window();
}

// The table's empty columns (SDL_SCANCODE_UNKNOWN) and every key and button outside it give no
// code.
TEST(SdlShellTest, KeysAndButtonsOutsideTheTableHaveNoCode) {
    for (const SDL_Scancode scancode : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_A, SDL_SCANCODE_TAB,
                                        SDL_SCANCODE_KP_1, SDL_SCANCODE_LALT})
        EXPECT_EQ(platform_key_of_scancode(scancode), -1) << scancode;
    for (const int button : {0, SDL_BUTTON_X1, SDL_BUTTON_X2})
        EXPECT_EQ(platform_key_of_mouse_button(button), -1) << button;
}

}  // namespace
