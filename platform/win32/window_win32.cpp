// The main window on Win32: one window class, one top-level window with a caption, system menu
// and minimise box whose client area has the asked size, shown once start-up has made the
// device, the PeekMessage poll, the foreground test and MessageBoxA. Posted messages and the close request of a signal or a console control
// event are the shared core's (platform/input_core).
//
// Messages: platform_peek_message takes the core's messages first (posted ones, then a pending
// close request), then one message of the main window from the thread's queue. Dispatching a
// system message goes through TranslateMessage / DispatchMessageA to main_window_procedure,
// which hands WM_CLOSE, WM_DESTROY and everything else to the program's window procedure; what
// that passes back to platform_default_window_proc gets DefWindowProcA, except the close
// request, which hides the window and sends the destroy message itself so the window stays
// alive for the graphics device until platform_destroy_window.
//
// The session's end: WM_QUERYENDSESSION gets DefWindowProcA's yes. WM_ENDSESSION with wParam
// TRUE (the session does end) is the last message the process sees: Windows ends it as soon as
// the message is answered. Received in the loop's own peek or dispatch, between two frames, it
// goes to the program's procedure as PLATFORM_MSG_END_SESSION, which ends the run before it
// returns. Received anywhere else (start-up pumping, a message box's own loop) the run cannot
// end under its caller: it becomes the close request a console's log-off event makes.
// Our key table before windows.h, which defines the same VK_ names as macros of the same values.
#include "platform/win32/win32_input.h"

#include "platform/input_core/input_core.h"
#include "platform/win32/win32_window.h"

#include <cstdio>
#include <cstdlib>

namespace {

HINSTANCE instance = nullptr;
HWND main_hwnd = nullptr;
const char* registered_class = nullptr;
PlatformWindowProc window_proc = nullptr;
bool headless_run = false;
int (*message_box_sink)(const char*, const char*) = nullptr;

// The system message taken by the last peek, waiting for its dispatch.
MSG peeked = {};
bool peeked_waiting = false;

// The raw message being handled by main_window_procedure, for the default handling.
struct RawMessage {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool default_asked;
};
RawMessage* handling = nullptr;

// True while platform_pump_messages answers the system outside the loop: a close request then
// waits for the loop instead of ending the run under the start-up.
bool pumping = false;

// True while platform_peek_message polls the system and while platform_dispatch_message hands
// on what it took: the loop's turn between two frames, where the run may end at once.
bool loop_turn = false;

int32_t kind_of(UINT message, WPARAM wparam) {
    switch (message) {
        case WM_CLOSE: return PLATFORM_MSG_CLOSE;
        case WM_DESTROY: return PLATFORM_MSG_DESTROY;
        case WM_QUIT: return PLATFORM_MSG_QUIT;
        case WM_ENDSESSION: return wparam != FALSE ? PLATFORM_MSG_END_SESSION : PLATFORM_MSG_OTHER;
        default: return PLATFORM_MSG_OTHER;
    }
}

LRESULT CALLBACK main_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (pumping && message == WM_CLOSE) {
        input_core_request_close();
        return 0;
    }
    if (!loop_turn && kind_of(message, wparam) == PLATFORM_MSG_END_SESSION) {
        input_core_request_close();
        return 0;
    }
    // Key and button presses are noted as they arrive, so a tap ended before the next frame's
    // snapshot still reaches it.
    platform_win32_note_message(message, wparam, lparam);
    RawMessage raw = {hwnd, message, wparam, lparam, false};
    RawMessage* outer = handling;
    handling = &raw;
    const PlatformMessage m = {kind_of(message, wparam)};
    const int32_t result = platform_dispatch_message(m);
    handling = outer;
    if (raw.default_asked && message != WM_CLOSE) return DefWindowProcA(hwnd, message, wparam, lparam);
    return result;
}

// A program of the windows subsystem has no console of its own; started from one, it writes its
// messages there. Standard handles it inherited (a pipe, a file, Wine's terminal) are kept.
void attach_parent_console() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stderr);
    std::freopen("CONOUT$", "w", stdout);
}

struct ConsoleAttach {
    ConsoleAttach() { attach_parent_console(); }
} console_attach;

bool display_available() { return !headless_run; }

bool window_is_foreground() {
    if (headless_run) return true;  // a hidden window is never the foreground window
    return GetForegroundWindow() == main_hwnd;
}

// Lent to the core while the window exists.
const InputCoreDevice WIN32_DEVICE = {platform_win32_read_keys, platform_win32_read_cursor,
                                      window_is_foreground};

}  // namespace

HWND platform_win32_window() { return main_hwnd; }

int platform_create_window(const PlatformWindowDesc& desc) {
    if (main_hwnd != nullptr) {
        std::fprintf(stderr, "window: the main window exists already\n");
        return 0;
    }
    instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = main_window_procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconA(nullptr, IDI_WINLOGO);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = desc.class_name;
    if (RegisterClassExA(&wc) == 0) {
        std::fprintf(stderr, "window: cannot register the window class \"%s\" (error %lu)\n",
                     desc.class_name, GetLastError());
        return 0;
    }
    registered_class = desc.class_name;

    // Outer size from the frame and caption metrics of a dialog-frame window; corrected below
    // should the system's frame differ, so the client area is exactly the asked size.
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const int width = desc.client_width + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    const int height = desc.client_height + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    window_proc = desc.proc;
    headless_run = desc.headless;
    HWND hwnd = CreateWindowExA(0, desc.class_name, desc.title, style, desc.x, desc.y, width, height,
                                nullptr, nullptr, instance, nullptr);
    if (hwnd == nullptr) {
        std::fprintf(stderr, "window: cannot create the %dx%d window \"%s\" (error %lu)\n",
                     desc.client_width, desc.client_height, desc.title, GetLastError());
        UnregisterClassA(desc.class_name, instance);
        registered_class = nullptr;
        window_proc = nullptr;
        headless_run = false;
        return 0;
    }
    RECT client = {};
    GetClientRect(hwnd, &client);
    if (client.right - client.left != desc.client_width || client.bottom - client.top != desc.client_height) {
        RECT outer = {0, 0, desc.client_width, desc.client_height};
        AdjustWindowRectEx(&outer, style, FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    main_hwnd = hwnd;
    // Shown by platform_show_window once start-up has made the device; --headless: the window
    // exists for the device but is never shown.
    input_core_attach(&WIN32_DEVICE);
    platform_install_signal_handlers();
    return 1;
}

void platform_destroy_window() {
    if (main_hwnd == nullptr) return;
    platform_remove_signal_handlers();
    input_core_attach(nullptr);
    // The program's procedure has ended its run already; the destroy message is not for it.
    window_proc = nullptr;
    DestroyWindow(main_hwnd);
    main_hwnd = nullptr;
    if (registered_class != nullptr) UnregisterClassA(registered_class, instance);
    registered_class = nullptr;
    peeked_waiting = false;
    headless_run = false;
}

bool platform_window_exists() { return main_hwnd != nullptr; }
bool platform_headless() { return headless_run; }

int platform_peek_message(PlatformMessage* out) {
    if (input_core_take_message(out)) {
        peeked_waiting = false;
        return 1;
    }
    if (main_hwnd == nullptr) return 0;
    // Messages sent from other threads and programs are handled inside the peek.
    loop_turn = true;
    const BOOL got = PeekMessageA(&peeked, main_hwnd, 0, 0, PM_REMOVE);
    loop_turn = false;
    if (!got || main_hwnd == nullptr) return 0;  // the run may have ended inside (the session's end)
    peeked_waiting = true;
    out->kind = kind_of(peeked.message, peeked.wParam);
    return 1;
}

void platform_show_window() {
    if (main_hwnd == nullptr || headless_run || IsWindowVisible(main_hwnd)) return;
    ShowWindow(main_hwnd, SW_SHOWNORMAL);
    UpdateWindow(main_hwnd);
}

void platform_pump_messages() {
    if (main_hwnd == nullptr || pumping) return;
    pumping = true;
    // Sent messages are answered inside any peek; posted ones and painting are taken here. No
    // input: keys, buttons and the cursor's messages stay queued, in order, for the loop.
    constexpr UINT NO_INPUT = PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT;
    // Bounded, so a message that keeps coming back cannot hold the start-up here.
    constexpr int MESSAGES_PER_PUMP = 256;
    MSG msg;
    for (int i = 0; i < MESSAGES_PER_PUMP && PeekMessageA(&msg, main_hwnd, 0, 0, PM_REMOVE | NO_INPUT); ++i)
        DispatchMessageA(&msg);
    pumping = false;
}

int32_t platform_dispatch_message(const PlatformMessage& message) {
    // A message straight from the queue goes the system's way, to main_window_procedure.
    if (handling == nullptr && peeked_waiting && message.kind == kind_of(peeked.message, peeked.wParam)) {
        peeked_waiting = false;
        TranslateMessage(&peeked);
        loop_turn = true;
        const LRESULT result = DispatchMessageA(&peeked);
        loop_turn = false;
        return static_cast<int32_t>(result);
    }
    if (window_proc == nullptr) return platform_default_window_proc(message);
    return window_proc(message);
}

void platform_set_window_proc(PlatformWindowProc proc) { window_proc = proc; }

int32_t platform_default_window_proc(const PlatformMessage& message) {
    if (handling != nullptr) handling->default_asked = true;
    if (message.kind != PLATFORM_MSG_CLOSE) return 0;
    if (main_hwnd != nullptr) ShowWindow(main_hwnd, SW_HIDE);
    const PlatformMessage destroy = {PLATFORM_MSG_DESTROY};
    return window_proc != nullptr ? window_proc(destroy) : 0;
}

int platform_message_box(const char* caption, const char* text) {
    if (message_box_sink != nullptr) return message_box_sink(caption, text);
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (display_available()) return MessageBoxA(main_hwnd, text, caption, MB_OK);
    return 1;
}

void platform_set_message_box_sink(int (*sink)(const char*, const char*)) { message_box_sink = sink; }
