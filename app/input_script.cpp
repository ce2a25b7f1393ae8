#include "app/input_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/input_read.h"
#include "platform/sys/keyboard.h"

namespace {

struct ScriptKey {
    const char* name;
    int code;
};

constexpr ScriptKey SCRIPT_KEYS[SCRIPT_KEY_COUNT] = {
    {"esc", VK_ESCAPE}, {"f1", VK_F1},     {"f2", VK_F2},           {"up", VK_UP},
    {"down", VK_DOWN},  {"left", VK_LEFT}, {"right", VK_RIGHT},     {"numpad0", VK_NUMPAD0},
    {"shift", VK_SHIFT}, {"lbutton", VK_LBUTTON}, {"rbutton", VK_RBUTTON}, {"f3", VK_F3},
    {"p", VK_P}, {"n", VK_N}, {"h", VK_H}, {"ctrl", VK_CONTROL}, {"mbutton", VK_MBUTTON},
    {"f4", VK_F4},
};

std::vector<ScriptEvent> played;
size_t played_next = 0;
bool playing = false;

FILE* record_file = nullptr;
std::string record_path;
uint8_t recorded_keys[256];
int32_t recorded_x = 0;
int32_t recorded_y = 0;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a line (comment already cut) into at most max_tokens words; returns the count, or
// max_tokens + 1 when there are more.
int split_words(std::string_view line, std::string_view* words, int max_tokens) {
    int count = 0;
    size_t at = 0;
    while (true) {
        while (at < line.size() && is_space(line[at])) ++at;
        if (at == line.size()) return count;
        size_t end = at;
        while (end < line.size() && !is_space(line[end])) ++end;
        if (count == max_tokens) return max_tokens + 1;
        words[count++] = line.substr(at, end - at);
        at = end;
    }
}

// Optional '-' when allow_negative, then decimal digits, within [min, max].
bool parse_integer(std::string_view word, bool allow_negative, int64_t min, int64_t max,
                   int32_t* out) {
    bool negative = false;
    size_t at = 0;
    if (allow_negative && !word.empty() && word[0] == '-') {
        negative = true;
        at = 1;
    }
    if (at == word.size()) return false;
    int64_t value = 0;
    for (; at < word.size(); ++at) {
        if (word[at] < '0' || word[at] > '9') return false;
        value = value * 10 + (word[at] - '0');
        if (value > max - min) return false;  // keeps the sum small; range checked below
    }
    if (negative) value = -value;
    if (value < min || value > max) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

std::string quoted(std::string_view word) {
    std::string text = "'";
    for (char c : word) text += (c >= 0x20 && c < 0x7f) ? c : '?';
    return text + "'";
}

}  // namespace

const char* script_key_name(int code) {
    for (const ScriptKey& key : SCRIPT_KEYS)
        if (key.code == code) return key.name;
    return nullptr;
}

int script_key_code(const char* name, size_t length) {
    const std::string_view wanted(name, length);
    for (const ScriptKey& key : SCRIPT_KEYS)
        if (wanted == key.name) return key.code;
    return -1;
}

int input_script_parse(const char* text, size_t length, const char* name,
                       std::vector<ScriptEvent>* out, char* error, size_t error_size) {
    out->clear();
    const std::string_view all(text, length);
    int32_t last_frame = 0;
    int line_number = 0;
    for (size_t line_start = 0; line_start <= all.size();) {
        ++line_number;
        size_t line_end = all.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = all.size();
        std::string_view line = all.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);

        std::string problem;
        std::string_view words[4];
        const int count = split_words(line, words, 4);
        ScriptEvent event = {};
        if (count == 0) continue;
        if (count < 3 || count > 4) {
            problem = "expected 'FRAME KEY down|up' or 'FRAME cursor X Y'";
        } else if (!parse_integer(words[0], false, 0, INT32_MAX, &event.frame)) {
            problem = "frame " + quoted(words[0]) + " is not a whole number from 0 to 2147483647";
        } else if (event.frame < last_frame) {
            problem = "frame " + std::to_string(event.frame) + " comes after frame " +
                      std::to_string(last_frame) + ": events must be in frame order";
        } else if (words[1] == "cursor") {
            event.kind = SCRIPT_CURSOR;
            if (count != 4)
                problem = "expected 'FRAME cursor X Y'";
            else if (!parse_integer(words[2], true, INT32_MIN, INT32_MAX, &event.x) ||
                     !parse_integer(words[3], true, INT32_MIN, INT32_MAX, &event.y))
                problem = "cursor position " + quoted(words[2]) + " " + quoted(words[3]) +
                          " is not two whole numbers";
        } else {
            event.kind = SCRIPT_KEY;
            event.code = script_key_code(words[1].data(), words[1].size());
            if (event.code < 0)
                problem = "unknown key " + quoted(words[1]) +
                          " (keys: esc f1 f2 f3 up down left right numpad0 shift lbutton rbutton p n h "
                          "ctrl mbutton f4)";
            else if (count != 3 || (words[2] != "down" && words[2] != "up"))
                problem = "expected 'FRAME KEY down|up' after key " + quoted(words[1]);
            else
                event.down = words[2] == "down";
        }
        if (!problem.empty()) {
            std::snprintf(error, error_size, "%s:%d: %s", name, line_number, problem.c_str());
            out->clear();
            return 0;
        }
        last_frame = event.frame;
        out->push_back(event);
    }
    return 1;
}

int input_script_load(const char* path, char* error, size_t error_size) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::snprintf(error, error_size, "%s: cannot open the input script: %s", path,
                      std::strerror(errno));
        return 0;
    }
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::snprintf(error, error_size, "%s: cannot read the input script", path);
        return 0;
    }
    std::vector<ScriptEvent> events;
    if (!input_script_parse(text.data(), text.size(), path, &events, error, error_size)) return 0;
    played = std::move(events);
    played_next = 0;
    playing = true;
    platform_input_override(true);
    return 1;
}

void input_script_unload() {
    played.clear();
    played_next = 0;
    if (playing) platform_input_override(false);
    playing = false;
}

void input_script_feed(int32_t frame) {
    if (!playing) return;
    // Events of frames already past (a script fed from a later frame on) still apply, in order.
    while (played_next < played.size() && played[played_next].frame <= frame) {
        const ScriptEvent& event = played[played_next++];
        if (event.kind == SCRIPT_KEY)
            platform_input_set_key(event.code, event.down);
        else
            platform_input_set_cursor(event.x, event.y);
    }
}

int input_record_open(const char* path, char* error, size_t error_size) {
    if (record_file != nullptr) input_record_close();
    record_file = std::fopen(path, "w");
    if (record_file == nullptr) {
        std::snprintf(error, error_size, "%s: cannot write the input recording: %s", path,
                      std::strerror(errno));
        return 0;
    }
    record_path = path;
    std::memset(recorded_keys, 0, sizeof recorded_keys);
    recorded_x = 0;
    recorded_y = 0;
    std::fputs("# stakovin input: FRAME KEY down|up, FRAME cursor X Y\n", record_file);
    return 1;
}

void input_record_frame(int32_t frame) {
    if (record_file == nullptr) return;
    for (const ScriptKey& key : SCRIPT_KEYS) {
        const uint8_t now = input.current[key.code] & KEY_DOWN_BIT;
        if (now == recorded_keys[key.code]) continue;
        std::fprintf(record_file, "%d %s %s\n", frame, key.name, now ? "down" : "up");
        recorded_keys[key.code] = now;
    }
    // The cursor the frame's snapshot took, so a replay turns the camera exactly as this run.
    const int32_t x = input.cursor_x;
    const int32_t y = input.cursor_y;
    if (x != recorded_x || y != recorded_y) {
        std::fprintf(record_file, "%d cursor %d %d\n", frame, x, y);
        recorded_x = x;
        recorded_y = y;
    }
}

int input_record_close() {
    if (record_file == nullptr) return 1;
    const bool failed = std::ferror(record_file) != 0;
    const bool closed = std::fclose(record_file) == 0;
    record_file = nullptr;
    if (failed || !closed) {
        std::fprintf(stderr, "%s: the input recording could not be written completely\n",
                     record_path.c_str());
        return 0;
    }
    return 1;
}
