// stakovin.exe under its console's control events, delivered as Windows delivers them: a thread
// started in the program at kernel32's CtrlRoutine with the event as its argument (the console
// host does so with CreateRemoteThread), which calls the program's handlers. For a close, logoff
// or shut-down, Windows ends the process the moment that thread's handler returns: the test
// does the same with TerminateProcess, then finds the run's outputs whole. Wine itself never
// ends the process there, which is how a handler that returned at once went unnoticed.
// The same for the session's end as its window sees it: WM_QUERYENDSESSION, then WM_ENDSESSION
// with wParam TRUE, sent to the program's window from this process as the system sends them;
// Windows ends the process once WM_ENDSESSION is answered, and so does the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Deadlines only: a slow machine under Wine waits longer, a fault never passes.
constexpr DWORD RUN_START_DEADLINE_MS = 180000;
constexpr UINT ANSWER_DEADLINE_MS = 60000;
constexpr DWORD HANDLER_DEADLINE_MS = 60000;
constexpr DWORD EXIT_DEADLINE_MS = 60000;

// A path of the build (a Unix path under Wine's Z: drive) as Windows names it.
std::string windows_path(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A working folder of the run's own: a copy of the data (the program reads ./data/), the input
// script, and where the outputs and the snapshot go. Removed with what it holds.
class RunFolder {
public:
    explicit RunFolder(const char* name) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        path_ = std::string(temp) + "stakovin_console_" + std::to_string(GetCurrentProcessId()) + "_" + name;
        CreateDirectoryA(path_.c_str(), nullptr);
        CreateDirectoryA((path_ + "\\data").c_str(), nullptr);
        for (const std::string& file : names_in("data"))
            copied_ &= CopyFileA(("data\\" + file).c_str(), (path_ + "\\data\\" + file).c_str(), FALSE) != 0;
    }
    ~RunFolder() {
        for (const std::string& file : names_in(path_ + "\\data")) DeleteFileA((path_ + "\\data\\" + file).c_str());
        RemoveDirectoryA((path_ + "\\data").c_str());
        for (const std::string& file : names_in(path_)) DeleteFileA((path_ + "\\" + file).c_str());
        RemoveDirectoryA(path_.c_str());
    }
    bool copied() const { return copied_ && exists(path_ + "\\data\\test_map0.x"); }
    std::string operator/(const std::string& leaf) const { return path_ + "\\" + leaf; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool copied_ = true;
};

// The main window's class and title (app/main_window.h).
constexpr const char* MAIN_WINDOW_CLASS = "template";
constexpr const char* MAIN_WINDOW_TITLE = "test stakovin";

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK match_main_window(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char class_name[64] = {}, title[64] = {};
    GetClassNameA(hwnd, class_name, sizeof class_name);
    GetWindowTextA(hwnd, title, sizeof title);
    if (process != search->process || std::string(class_name) != MAIN_WINDOW_CLASS ||
        std::string(title) != MAIN_WINDOW_TITLE)
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The program's main window (hidden in a headless run, which the search finds all the same).
HWND main_window_of(DWORD process) {
    WindowSearch search = {process, nullptr};
    EnumWindows(match_main_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

enum class Delivery {
    CONSOLE_EVENT,  // event: a console control event, through CtrlRoutine
    SESSION_END,    // event: WM_ENDSESSION's lParam, after a WM_QUERYENDSESSION with the same
};

struct ControlCase {
    const char* name;
    Delivery delivery;
    DWORD event;
    bool windows_ends_the_process;  // when the handler returns, or the window has answered
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ConsoleControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ConsoleControlTest, RunsOutputsAreWholeWhenTheHandlerReturns) {
    const ControlCase& c = GetParam();
    RunFolder folder(c.name);
    ASSERT_TRUE(folder.copied());
    {
        std::ofstream script(folder / "input.txt", std::ios::binary);
        // F5 at frame 1: its snapshot file tells that the frames run.
        script << "1 f5 down\n2 f5 up\n";
    }
    const std::string program = windows_path(STAKOVIN_BINARY);
    std::string command = "\"" + program + "\" --headless --seed 7 --layout 0 --input input.txt" +
                          " --record recording.txt --state state.json --screenshot shot.png";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE err = CreateFileA((folder / "stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = err;
    startup.hStdError = err;
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               folder.path().c_str(), &startup, &child))
        << program << ": error " << GetLastError();
    CloseHandle(err);
    CloseHandle(child.hThread);

    // The frames run once the snapshot of frame 1 is there.
    bool started = false;
    for (DWORD waited = 0; waited < RUN_START_DEADLINE_MS && !started; waited += 20) {
        if (WaitForSingleObject(child.hProcess, 20) == WAIT_OBJECT_0) break;
        started = exists(folder / "stakovin-0001.json");
    }
    if (!started) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, EXIT_DEADLINE_MS);
        CloseHandle(child.hProcess);
        FAIL() << "the run did not start its frames: " << read_file(folder / "stderr.txt");
    }

    if (c.delivery == Delivery::CONSOLE_EVENT) {
        // The console host's way: CtrlRoutine lies at the same address in every process.
        const FARPROC routine = GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine");
        ASSERT_NE(routine, nullptr);
        const HANDLE control = CreateRemoteThread(
            child.hProcess, nullptr, 0,
            reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)),
            reinterpret_cast<void*>(static_cast<uintptr_t>(c.event)), 0, nullptr);
        ASSERT_NE(control, nullptr) << "error " << GetLastError();
        const DWORD handler = WaitForSingleObject(control, HANDLER_DEADLINE_MS);
        if (c.windows_ends_the_process) TerminateProcess(child.hProcess, STATUS_CONTROL_C_EXIT);
        EXPECT_EQ(handler, WAIT_OBJECT_0);
        CloseHandle(control);
    } else {
        const HWND window = main_window_of(child.dwProcessId);
        if (window == nullptr) TerminateProcess(child.hProcess, 1);
        ASSERT_NE(window, nullptr) << "no window of class " << MAIN_WINDOW_CLASS;
        DWORD_PTR may_end = 0, answer = 0;
        const LRESULT asked = SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, c.event, SMTO_NORMAL,
                                                  ANSWER_DEADLINE_MS, &may_end);
        const LRESULT told = SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, c.event, SMTO_NORMAL,
                                                 ANSWER_DEADLINE_MS, &answer);
        if (c.windows_ends_the_process) TerminateProcess(child.hProcess, 0);
        EXPECT_NE(asked, 0) << "WM_QUERYENDSESSION not answered";
        EXPECT_NE(may_end, 0u) << "the program refused the session's end";
        EXPECT_NE(told, 0) << "WM_ENDSESSION not answered";
    }
    const DWORD ended = WaitForSingleObject(child.hProcess, EXIT_DEADLINE_MS);
    if (ended != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    EXPECT_EQ(ended, WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    const std::string err_text = read_file(folder / "stderr.txt");
    // Ctrl+Break: the run ends on its own, as a close of its window ends it.
    if (!c.windows_ends_the_process) {
        EXPECT_EQ(status, 0u) << err_text;
    }

    const std::string state = read_file(folder / "state.json");
    EXPECT_NE(state.find("\"frame\": "), std::string::npos) << err_text;
    EXPECT_EQ(state.size() >= 2 ? state.substr(state.size() - 2) : state, "}\n");
    const std::string recording = read_file(folder / "recording.txt");
    EXPECT_EQ(recording.rfind("# stakovin input", 0), 0u) << err_text;
    EXPECT_NE(recording.find("# setup: layout 0 seed 7"), std::string::npos);
    EXPECT_NE(recording.find("1 f5 down"), std::string::npos) << recording;
    const std::string shot = read_file(folder / "shot.png");
    static const char PNG_END[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', '\xAE', 'B', '`', '\x82'};
    EXPECT_EQ(shot.rfind("\x89PNG", 0), 0u) << err_text;
    EXPECT_TRUE(shot.size() > sizeof PNG_END &&
                shot.compare(shot.size() - sizeof PNG_END, sizeof PNG_END, PNG_END, sizeof PNG_END) == 0);
    for (const std::string& name : names_in(folder.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleControlTest,
                         ::testing::Values(ControlCase{"close", Delivery::CONSOLE_EVENT, CTRL_CLOSE_EVENT, true},
                                           ControlCase{"shutdown", Delivery::CONSOLE_EVENT, CTRL_SHUTDOWN_EVENT, true},
                                           ControlCase{"break", Delivery::CONSOLE_EVENT, CTRL_BREAK_EVENT, false},
                                           ControlCase{"logoff_message", Delivery::SESSION_END, ENDSESSION_LOGOFF, true},
                                           ControlCase{"shutdown_message", Delivery::SESSION_END, 0, true}),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

}  // namespace
