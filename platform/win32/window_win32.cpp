// The main window on Win32: one window class, one top-level window with a caption, system menu
// and minimise box whose client area has the asked size, shown once start-up has made the
// device, the PeekMessage poll, the foreground test and MessageBoxA. Dispatch, the default close
// handling, posted messages and the close request of a signal or a console control event are
// the front-end's (platform/shell).
//
// Messages: the front-end's peek takes its own messages first (posted ones, then a pending
// close request), then one message of the main window from the thread's queue (poll_message).
// Dispatching a system message goes through TranslateMessage / DispatchMessageA
// (deliver_message) to main_window_procedure, which hands WM_CLOSE, WM_DESTROY and everything
// else to the program's window procedure through the front-end; what that passes back to
// platform_default_window_proc gets DefWindowProcA, except the close request, which the
// front-end answers by hiding the window and sending the destroy message itself, so the window
// stays alive for the graphics device until platform_destroy_window.
//
// The session's end: WM_QUERYENDSESSION gets DefWindowProcA's yes. WM_ENDSESSION with wParam
// TRUE (the session does end) is the last message the process sees: Windows ends it as soon as
// the message is answered. Received in the loop's own peek or dispatch, between two frames, it
// goes to the program's procedure as PLATFORM_MSG_END_SESSION, which ends the run before it
// returns. Received anywhere else (start-up pumping, a message box's own loop) the run cannot
// end under its caller: it becomes the close request a console's log-off event makes.
// Our key table before windows.h, which defines the same VK_ names as macros of the same values.
#include "platform/win32/win32_input.h"

#include "platform/shell/shell_front.h"
#include "platform/win32/win32_window.h"

#include <cstdio>
#include <cstdlib>

namespace {

HINSTANCE instance = nullptr;
HWND main_hwnd = nullptr;
const char* registered_class = nullptr;
bool headless_run = false;

// The system message taken by the last poll; the front-end tells when it is dispatched.
MSG peeked = {};

// True while platform_pump_messages answers the system outside the loop: a close request then
// waits for the loop instead of ending the run under the start-up.
bool pumping = false;

// True while the loop's peek polls the system and while its dispatch hands on what it took:
// the loop's turn between two frames, where the run may end at once.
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
        shell_request_close();
        return 0;
    }
    if (!loop_turn && kind_of(message, wparam) == PLATFORM_MSG_END_SESSION) {
        shell_request_close();
        return 0;
    }
    // Key and button presses are noted as they arrive, so a tap ended before the next frame's
    // snapshot still reaches it.
    platform_win32_note_message(message, wparam, lparam);
    bool default_asked = false;
    const int32_t result = shell_handle(PlatformMessage{kind_of(message, wparam)}, &default_asked);
    if (default_asked && message != WM_CLOSE) return DefWindowProcA(hwnd, message, wparam, lparam);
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

bool window_is_foreground() { return GetForegroundWindow() == main_hwnd; }

bool poll_message(PlatformMessage* out) {
    // Messages sent from other threads and programs are handled inside the peek.
    loop_turn = true;
    const BOOL got = PeekMessageA(&peeked, main_hwnd, 0, 0, PM_REMOVE);
    loop_turn = false;
    if (!got || main_hwnd == nullptr) return false;  // the run may have ended inside (the session's end)
    out->kind = kind_of(peeked.message, peeked.wParam);
    return true;
}

// The message the last poll took, the system's way: to main_window_procedure.
int32_t deliver_message() {
    TranslateMessage(&peeked);
    loop_turn = true;
    const LRESULT result = DispatchMessageA(&peeked);
    loop_turn = false;
    return static_cast<int32_t>(result);
}

void hide_window() { ShowWindow(main_hwnd, SW_HIDE); }

void show_window() {
    if (IsWindowVisible(main_hwnd)) return;
    ShowWindow(main_hwnd, SW_SHOWNORMAL);
    UpdateWindow(main_hwnd);
}

void pump_messages() {
    if (pumping) return;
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

// Lent to the front-end while the window exists.
const ShellWindow WIN32_SHELL_WINDOW = {platform_win32_read_keys, platform_win32_read_cursor,
                                        window_is_foreground, poll_message, deliver_message,
                                        hide_window, show_window, pump_messages};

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
    platform_set_window_proc(desc.proc);
    headless_run = desc.headless;
    HWND hwnd = CreateWindowExA(0, desc.class_name, desc.title, style, desc.x, desc.y, width, height,
                                nullptr, nullptr, instance, nullptr);
    if (hwnd == nullptr) {
        std::fprintf(stderr, "window: cannot create the %dx%d window \"%s\" (error %lu)\n",
                     desc.client_width, desc.client_height, desc.title, GetLastError());
        UnregisterClassA(desc.class_name, instance);
        registered_class = nullptr;
        platform_set_window_proc(nullptr);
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
    shell_attach(&WIN32_SHELL_WINDOW, desc.headless, hwnd);
    platform_install_signal_handlers();
    return 1;
}

void platform_destroy_window() {
    if (main_hwnd == nullptr) return;
    platform_remove_signal_handlers();
    shell_attach(nullptr, false);
    // The program's procedure has ended its run already; the destroy message is not for it.
    platform_set_window_proc(nullptr);
    DestroyWindow(main_hwnd);
    main_hwnd = nullptr;
    if (registered_class != nullptr) UnregisterClassA(registered_class, instance);
    registered_class = nullptr;
    headless_run = false;
}

int shell_system_message_box(const char* caption, const char* text) {
    // Headless: no box that waits for a click nobody can give.
    if (headless_run) return 1;
    return MessageBoxA(main_hwnd, text, caption, MB_OK);
}
