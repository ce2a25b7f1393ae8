/*
 * Forks and execs programs for tests and gathers their exit status and output, and runs a virtual
 * X server whose display number comes back through a pipe. A child's output is read once the child
 * has been reaped, and the destructor removes the files. send() and wait() go through running(),
 * which notices an exit; reaped_ then keeps later calls from using that pid again.
 */
#include "tests/app/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double now_seconds() {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Together with the process id, this keeps names apart within one process and between test
// programs running at once.
int counter = 0;

}  // namespace

std::string temp_file_path(const std::string& leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/stakovin_test_" +
           std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + leaf;
}

std::string read_text_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

void sleep_seconds(double seconds) {
    // Whole seconds and the rest are split: 2.5 gives tv_sec 2 and tv_nsec 500000000.
    timespec t = {static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    // An interrupted nanosleep leaves the remaining time in t, so the loop sleeps only what is
    // left.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

bool program_available(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        // Moving past the colon also ends the loop: in "/usr/bin:/bin" (13 characters) start goes
        // 0, 9, then 14.
        start = end + 1;
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env) {
    out_path_ = temp_file_path("out.txt");
    err_path_ = temp_file_path("err.txt");
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) env_strings.push_back(*e);
    for (const std::string& extra : env) {
        const size_t equals = extra.find('=');
        // The "=" belongs to the match, so "PATH" does not also remove "PATHEXT=...".
        const std::string name = (equals == std::string::npos ? extra : extra.substr(0, equals)) + "=";
        for (auto it = env_strings.begin(); it != env_strings.end();)
            it = it->rfind(name, 0) == 0 ? env_strings.erase(it) : it + 1;
        if (equals != std::string::npos) env_strings.push_back(extra);
    }
    // These arrays only point into argv and env_strings, so neither may change before the fork.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Parent and child both set the group: whichever runs first, it exists before the parent
        // can signal -pid_.
        setpgid(0, 0);
        const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Returns only on failure. The PATH searched is this process's own, not one passed in env.
        execvpe(args[0], args.data(), envp.data());
        // A program that cannot be run thus shows as exit status 127, with started() still true.
        // _exit skips the exit handlers inherited from the test program.
        _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    std::remove(out_path_.c_str());
    std::remove(err_path_.c_str());
}

bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    // With WNOHANG the result is 0 while the child runs; its pid comes back once, with status_
    // filled in.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

void ChildProcess::send(int signal_number) {
    // Signals the child alone, not its group.
    if (running()) kill(pid_, signal_number);
}

ChildResult ChildProcess::wait(double timeout_s) {
    ChildResult result;
    if (pid_ <= 0) return result;
    const double deadline = now_seconds() + timeout_s;
    while (running() && now_seconds() < deadline) sleep_seconds(0.01);
    if (!reaped_) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    } else {
        // Reached when running() saw the exit. It is asked before the clock, so even a timeout of
        // 0 checks once.
        result.finished = true;
    }
    if (WIFEXITED(status_)) result.exit_status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    result.out = read_text_file(out_path_);
    result.err = read_text_file(err_path_);
    return result;
}

ChildResult run_child(const std::vector<std::string>& argv, double timeout_s,
                      const std::vector<std::string>& env) {
    ChildProcess child(argv, env);
    return child.wait(timeout_s);
}

XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // -displayfd: the server picks a free display number itself and writes it here.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a server that exits early gives end of file, and
    // display_ stays -1.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    std::string number;
    const double deadline = now_seconds() + 20.0;
    while (now_seconds() < deadline) {
        pollfd p = {fds[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the deadline be checked while the server is silent.
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        // The newline completes the number: '9', '9', '\n' gives display 99.
        if (c == '\n') {
            display_ = std::atoi(number.c_str());
            break;
        }
        number += c;
    }
    close(fds[0]);
}

XServer::~XServer() {
    if (pid_ <= 0) return;
    // SIGTERM lets the server remove its socket and lock file; SIGKILL follows after 500 polls of
    // 10 ms, about 5 seconds.
    kill(-pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        sleep_seconds(0.01);
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}
