// libFuzzer target: the input-script parser on arbitrary bytes. Besides the sanitizers'
// findings, a parse that breaks its own promises aborts: events out of frame order, a key
// without a script name, wheel notches beyond the limit, a refusal that does not name the file
// and line in one line, or a script that does not read back to the same events once written
// out again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/input_script.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool same(const ScriptEvent& a, const ScriptEvent& b) {
    if (a.frame != b.frame || a.kind != b.kind) return false;
    if (a.kind == SCRIPT_KEY) return a.code == b.code && a.down == b.down;
    if (a.kind == SCRIPT_WHEEL) return a.wheel == b.wheel;
    return a.x == b.x && a.y == b.y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ScriptEvent> events;
    char error[512];
    if (!input_script_parse(reinterpret_cast<const char*>(data), size, "fuzz.txt", &events, error,
                            sizeof error)) {
        check(events.empty(), "a refusal leaves no events");
        check(std::strncmp(error, "fuzz.txt:", 9) == 0 && error[9] >= '1' && error[9] <= '9',
              "refusal names the file and the line");
        check(std::strchr(error, '\n') == nullptr, "refusal is one line");
        return 0;
    }
    std::string text;
    char line[96];
    for (size_t i = 0; i < events.size(); ++i) {
        const ScriptEvent& e = events[i];
        check(e.frame >= 0 && (i == 0 || e.frame >= events[i - 1].frame), "frames in order");
        if (e.kind == SCRIPT_KEY) {
            const char* name = script_key_name(e.code);
            check(name != nullptr, "every key has a script name");
            std::snprintf(line, sizeof line, "%d %s %s\n", e.frame, name, e.down ? "down" : "up");
        } else if (e.kind == SCRIPT_WHEEL) {
            check(e.wheel >= -SCRIPT_WHEEL_LIMIT && e.wheel <= SCRIPT_WHEEL_LIMIT, "wheel notches within the limit");
            std::snprintf(line, sizeof line, "%d wheel %d\n", e.frame, e.wheel);
        } else {
            check(e.kind == SCRIPT_CURSOR, "key, cursor or wheel");
            std::snprintf(line, sizeof line, "%d cursor %d %d\n", e.frame, e.x, e.y);
        }
        text += line;
    }
    std::vector<ScriptEvent> again;
    check(input_script_parse(text.data(), text.size(), "again.txt", &again, error, sizeof error) == 1,
          "written events parse again");
    check(again.size() == events.size(), "same number of events");
    for (size_t i = 0; i < events.size(); ++i) check(same(events[i], again[i]), "same events");
    return 0;
}
