#include "platform/shell/shell_front.h"

// After our own key table: windows.h defines the same VK_ names as macros of the same values.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The shell's window while it exists.
const ShellWindow* window = nullptr;
bool headless_window = false;
bool (*foreground_source)() = nullptr;
PlatformTimeSource time_source = nullptr;
int (*message_box_sink)(const char*, const char*) = nullptr;

PlatformWindowProc window_proc = nullptr;
// The default-handling flag of the system message being handled by shell_handle (innermost
// first), or nullptr outside one.
bool* handling_default = nullptr;
// A message the last peek took from the system's queue, waiting for its dispatch.
bool system_waiting = false;
int32_t system_waiting_kind = 0;

// What the shell noted, for a window that cannot be asked.
uint8_t noted_keys[256];
int32_t noted_x = 0;
int32_t noted_y = 0;

// Keys and buttons that went down since the last read, by virtual-key code: a tap shorter than
// a frame is reported down once instead of falling between two reads.
uint8_t went_down[256];

// Wheel notches since the last take, positive away from the user: the devices' while the
// override is off, the override's while it is on.
int32_t wheel_notches = 0;
constexpr int64_t WHEEL_NOTCHES_LIMIT = 1000000;  // far beyond any frame's turning; no overflow

void add_wheel(int32_t notches) {
    int64_t sum = int64_t{wheel_notches} + notches;
    if (sum > WHEEL_NOTCHES_LIMIT) sum = WHEEL_NOTCHES_LIMIT;
    if (sum < -WHEEL_NOTCHES_LIMIT) sum = -WHEEL_NOTCHES_LIMIT;
    wheel_notches = static_cast<int32_t>(sum);
}

// Parts of a notch not yet passed on, |wheel_parts| < SHELL_WHEEL_PARTS.
int32_t wheel_parts = 0;

bool override_on = false;
uint8_t override_keys[256];
int32_t override_x = 0;
int32_t override_y = 0;

constexpr int POSTED_CAPACITY = 16;
int32_t posted[POSTED_CAPACITY];
int posted_first = 0;
int posted_count = 0;

// Set by a signal handler or the console's control thread; the close request goes out once,
// from the message poll. Lock-free, so setting it is safe inside a signal handler.
std::atomic<int> close_requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
bool close_delivered = false;
bool signals_installed = false;

void on_terminate_signal(int number) {
    if (!shell_request_close()) {
        // The first request has not ended the run yet: give the user a way out.
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
}

#if defined(_WIN32)
// How long the console's control thread holds back the end of the process while the run shuts
// down. Windows ends the process when the handler of a close, logoff or shut-down event returns
// and at the latest 5 s after the event; the margin lets the handler return first.
constexpr DWORD CONSOLE_CLOSE_WAIT_MS = 4500;

// Set once the run has shut down: its outputs are written, the handlers are about to go.
// Reset while the handlers are installed. Made once and kept for the process's life, so a
// control thread still waiting on it never sees it closed.
HANDLE run_ended = nullptr;

// The C runtime raises SIGINT for a console's Ctrl+C and resets the handler to the default
// before calling it; Ctrl+Break, the console's close button, logoff and shut-down come here, on
// a thread Windows starts for the event.
BOOL WINAPI on_console_control(DWORD event) {
    if (event == CTRL_BREAK_EVENT) {
        // FALSE for a second request while the first has not ended the run yet: the default
        // handler ends the process.
        return shell_request_close() ? TRUE : FALSE;
    }
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    // The process ends as soon as this returns: the run's close goes through the message loop
    // as the window's does, and this thread waits until the shut-down has written the outputs
    // (whether this request or an earlier one started it).
    shell_request_close();
    if (run_ended != nullptr) WaitForSingleObject(run_ended, CONSOLE_CLOSE_WAIT_MS);
    return TRUE;
}

using SignalHandler = void (*)(int);
SignalHandler previous_int_handler = SIG_DFL;
SignalHandler previous_term_handler = SIG_DFL;
#else
struct sigaction previous_int_action;
struct sigaction previous_term_action;
#endif

}  // namespace

void shell_attach(const ShellWindow* attached, bool headless) {
    window = attached;
    headless_window = attached != nullptr && headless;
    std::memset(noted_keys, 0, sizeof noted_keys);
    std::memset(went_down, 0, sizeof went_down);  // no press of an earlier window's life carries over
    wheel_notches = 0;
    noted_x = 0;
    noted_y = 0;
    wheel_parts = 0;
    system_waiting = false;
}

void shell_key_down(int code, bool repeat) {
    if (code < 0 || code > 255) return;
    noted_keys[code] = KEY_DOWN_BIT;
    // A repeat is no new press. While a script or a test supplies the input, the devices'
    // presses are not the run's.
    if (repeat || override_on || !is_program_key(code)) return;
    went_down[code] = 1;
}

void shell_key_up(int code) {
    if (code < 0 || code > 255) return;
    noted_keys[code] = 0;
}

void shell_wheel(int32_t notches) {
    if (override_on) return;
    add_wheel(notches);
}

void shell_wheel_parts(int32_t parts) {
    if (override_on) return;
    // Kept within a notch after every call, so the sum cannot overflow.
    const int64_t sum = int64_t{wheel_parts} + parts;
    const int64_t notches = sum / SHELL_WHEEL_PARTS;
    wheel_parts = static_cast<int32_t>(sum - notches * SHELL_WHEEL_PARTS);
    if (notches != 0)
        add_wheel(static_cast<int32_t>(notches < -WHEEL_NOTCHES_LIMIT ? -WHEEL_NOTCHES_LIMIT
                                       : notches > WHEEL_NOTCHES_LIMIT ? WHEEL_NOTCHES_LIMIT
                                                                        : notches));
}

void shell_cursor(int32_t x, int32_t y) {
    noted_x = x;
    noted_y = y;
}

bool shell_take_message(PlatformMessage* out) {
    if (posted_count > 0) {
        out->kind = posted[posted_first];
        posted_first = (posted_first + 1) % POSTED_CAPACITY;
        --posted_count;
        return true;
    }
    if (close_requested.load() != 0 && !close_delivered) {
        close_delivered = true;
        out->kind = PLATFORM_MSG_CLOSE;
        return true;
    }
    return false;
}

bool shell_request_close() { return close_requested.exchange(1) == 0; }

void platform_post_message(int32_t kind) {
    if (posted_count == POSTED_CAPACITY) return;
    posted[(posted_first + posted_count) % POSTED_CAPACITY] = kind;
    ++posted_count;
}

void platform_install_signal_handlers() {
    if (signals_installed) return;
    close_requested.store(0);
    close_delivered = false;
#if defined(_WIN32)
    previous_int_handler = std::signal(SIGINT, on_terminate_signal);
    previous_term_handler = std::signal(SIGTERM, on_terminate_signal);
    if (run_ended == nullptr) run_ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (run_ended != nullptr) ResetEvent(run_ended);
    SetConsoleCtrlHandler(on_console_control, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = on_terminate_signal;
    action.sa_flags = SA_RESTART;  // reads and writes in progress carry on
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_int_action);
    sigaction(SIGTERM, &action, &previous_term_action);
#endif
    signals_installed = true;
}

void platform_remove_signal_handlers() {
    if (!signals_installed) return;
#if defined(_WIN32)
    // First lets a control thread waiting for the shut-down go: the system may hold its list
    // of handlers locked while one runs (Wine does), so removing ours first could wait for
    // that thread until its time runs out.
    if (run_ended != nullptr) SetEvent(run_ended);
    std::signal(SIGINT, previous_int_handler == SIG_ERR ? SIG_DFL : previous_int_handler);
    std::signal(SIGTERM, previous_term_handler == SIG_ERR ? SIG_DFL : previous_term_handler);
    SetConsoleCtrlHandler(on_console_control, FALSE);
#else
    sigaction(SIGINT, &previous_int_action, nullptr);
    sigaction(SIGTERM, &previous_term_action, nullptr);
#endif
    signals_installed = false;
}

bool platform_is_foreground() {
    if (foreground_source != nullptr) return foreground_source();
    if (window == nullptr) return false;
    // A headless window is never on the screen, so the system never gives it the focus.
    if (headless_window) return true;
    return window->is_foreground != nullptr && window->is_foreground();
}

void platform_set_foreground_source(bool (*source)()) { foreground_source = source; }

int platform_get_keyboard_state(uint8_t out[256]) {
    if (override_on) {
        std::memcpy(out, override_keys, 256);
    } else {
        std::memset(out, 0, 256);
        if (window != nullptr) {
            uint8_t state[256] = {};
            if (window->read_keys != nullptr)
                window->read_keys(state);
            else
                std::memcpy(state, noted_keys, sizeof state);
            // Only the keys of the table (keys.h) reach the snapshot from the devices, so a
            // recorded run replays to the same snapshots on every platform. The override
            // passes every code.
            for (const ProgramKey& key : PROGRAM_KEYS) out[key.code] = state[key.code] & KEY_DOWN_BIT;
        }
    }
    for (int code = 0; code < 256; ++code) {
        if (went_down[code]) out[code] = KEY_DOWN_BIT;
        went_down[code] = 0;
    }
    return 1;
}

int platform_get_cursor_pos(int32_t* x, int32_t* y) {
    if (override_on) {
        *x = override_x;
        *y = override_y;
        return 1;
    }
    *x = 0;
    *y = 0;
    if (window == nullptr) return 0;
    if (window->read_cursor != nullptr) return window->read_cursor(x, y);
    *x = noted_x;
    *y = noted_y;
    return 1;
}

int32_t platform_take_wheel() {
    const int32_t notches = wheel_notches;
    wheel_notches = 0;
    return notches;
}

void platform_input_override(bool on) {
    override_on = on;
    std::memset(went_down, 0, sizeof went_down);  // taps of the other source do not carry over
    wheel_notches = 0;                            // nor do its turns of the wheel
    wheel_parts = 0;
    if (on) {
        std::memset(override_keys, 0, sizeof override_keys);
        override_x = 0;
        override_y = 0;
    }
}

bool platform_input_overridden() { return override_on; }

void platform_input_set(const uint8_t keys[256]) {
    for (int code = 0; code < 256; ++code)
        if ((keys[code] & KEY_DOWN_BIT) && !(override_keys[code] & KEY_DOWN_BIT)) went_down[code] = 1;
    std::memcpy(override_keys, keys, 256);
}

void platform_input_set_key(int code, bool down) {
    if (code < 0 || code > 255) return;
    if (down && !(override_keys[code] & KEY_DOWN_BIT)) went_down[code] = 1;
    override_keys[code] = down ? KEY_DOWN_BIT : 0;
}

void platform_input_add_wheel(int32_t notches) {
    if (override_on) add_wheel(notches);
}

void platform_input_set_cursor(int32_t x, int32_t y) {
    override_x = x;
    override_y = y;
}

// ---- the window's messages ----

bool platform_window_exists() { return window != nullptr; }
bool platform_headless() { return headless_window; }

int platform_peek_message(PlatformMessage* out) {
    if (shell_take_message(out)) {
        system_waiting = false;
        return 1;
    }
    if (window == nullptr || window->poll == nullptr) return 0;
    PlatformMessage taken = {};
    if (!window->poll(&taken)) return 0;
    // The run may have ended inside the poll (Windows' end of the session) with the window.
    if (window == nullptr) return 0;
    system_waiting = true;
    system_waiting_kind = taken.kind;
    *out = taken;
    return 1;
}

int32_t platform_dispatch_message(const PlatformMessage& message) {
    // A message straight from the system's queue goes the system's way, where it has one.
    if (handling_default == nullptr && system_waiting && message.kind == system_waiting_kind &&
        window != nullptr && window->deliver != nullptr) {
        system_waiting = false;
        return window->deliver();
    }
    if (window_proc == nullptr) return platform_default_window_proc(message);
    return window_proc(message);
}

int32_t shell_handle(const PlatformMessage& message, bool* default_asked) {
    *default_asked = false;
    bool* outer = handling_default;
    handling_default = default_asked;
    const int32_t result =
        window_proc != nullptr ? window_proc(message) : platform_default_window_proc(message);
    handling_default = outer;
    return result;
}

void platform_set_window_proc(PlatformWindowProc proc) { window_proc = proc; }

int32_t platform_default_window_proc(const PlatformMessage& message) {
    if (handling_default != nullptr) *handling_default = true;
    if (message.kind != PLATFORM_MSG_CLOSE) return 0;
    // The window leaves the screen at once; it lives until platform_destroy_window so that the
    // graphics device can still release its objects.
    if (window != nullptr && window->hide != nullptr) window->hide();
    const PlatformMessage destroy = {PLATFORM_MSG_DESTROY};
    return window_proc != nullptr ? window_proc(destroy) : 0;
}

void platform_show_window() {
    if (window != nullptr && !headless_window && window->show != nullptr) window->show();
}

void platform_pump_messages() {
    if (window != nullptr && window->pump != nullptr) window->pump();
}

// ---- the message box and the clock ----

int platform_message_box(const char* caption, const char* text) {
    if (message_box_sink != nullptr) return message_box_sink(caption, text);
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // Some systems show the box from a forked process (SDL's X11 box): nothing buffered may be
    // written twice.
    std::fflush(nullptr);
    return shell_system_message_box(caption, text);
}

void platform_set_message_box_sink(int (*sink)(const char*, const char*)) { message_box_sink = sink; }

uint32_t platform_time_ms() { return time_source != nullptr ? time_source() : shell_system_time_ms(); }

void platform_set_time_source(PlatformTimeSource source) { time_source = source; }
