// The SDL shell's translation of its events into the core, through the real message poll of a
// headless window: presses are latched, SDL's key repeats are not. Events pushed into SDL's
// queue leave its keyboard and mouse state alone, so whatever reads down was latched.
#include <gtest/gtest.h>

#include <SDL.h>

#include <utility>

#include "platform/sys/keyboard.h"
#include "platform/sys/sdl_input.h"
#include "platform/sys/window.h"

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

TEST(SdlShellTest, KeysAndButtonsTheProgramDoesNotReadHaveNoCode) {
    // The keys of the camera, the rate and the lift, by their place on the keyboard.
    const std::pair<SDL_Scancode, int> read[] = {
        {SDL_SCANCODE_KP_0, VK_NUMPAD0},         {SDL_SCANCODE_SPACE, VK_SPACE},
        {SDL_SCANCODE_HOME, VK_HOME},            {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
        {SDL_SCANCODE_MINUS, VK_OEM_MINUS},      {SDL_SCANCODE_KP_PLUS, VK_ADD},
        {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
        {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    };
    for (const auto& [scancode, code] : read) EXPECT_EQ(platform_key_of_scancode(scancode), code) << scancode;
    EXPECT_EQ(platform_key_of_scancode(SDL_SCANCODE_A), -1);
    EXPECT_EQ(platform_key_of_mouse_button(SDL_BUTTON_MIDDLE), VK_MBUTTON);
    EXPECT_EQ(platform_key_of_mouse_button(SDL_BUTTON_X1), -1);
}

}  // namespace
