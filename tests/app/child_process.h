// Starting programs from tests without ever hanging: every child runs in its own process group
// with its output in files, every wait has a deadline, and a child still running when its
// handle goes away is killed.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct ChildResult {
    bool finished = false;  // false: the deadline passed and the child was killed
    int exit_status = -1;   // when it exited
    int signal = 0;         // when a signal ended it
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // argv[0] is looked up in PATH when it has no '/'. env entries "NAME=value" are set, entries
    // "NAME" removed.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    void send(int signal_number);
    // Waits up to timeout_s; kills the group when the child is still running then.
    ChildResult wait(double timeout_s);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string out_path_;
    std::string err_path_;
};

// Runs to completion (or the deadline) and returns what happened.
ChildResult run_child(const std::vector<std::string>& argv, double timeout_s,
                      const std::vector<std::string>& env = {});

// True when an executable of that name is on PATH.
bool program_available(const char* name);

// A private X server on a free display number, stopped when the object goes away.
class XServer {
public:
    XServer();
    ~XServer();
    bool ok() const { return display_ >= 0; }
    std::string display() const { return ":" + std::to_string(display_); }
    std::string display_env() const { return "DISPLAY=" + display(); }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

std::string temp_file_path(const std::string& leaf);
std::string read_text_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& text);
void sleep_seconds(double seconds);
