/*
 * Turns a text script of timed key, cursor and wheel events into platform input, and writes a
 * run's input in the same format so that it can be replayed. A script is read whole and checked by
 * input_script_parse, kept in played, and handed to the platform by input_script_feed, which must
 * run before the frame's keyboard read for an event to show in that frame's snapshot. The recorder
 * works from the snapshot after that read and writes changes to a temporary file, which takes its
 * final name at close. State is file-wide, so there is one script and one recording at a time.
 */
#include "app/input_script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/input_read.h"
#include "app/output_file.h"
#include "platform/shell/keyboard.h"

namespace {

// The script names are the key table's (platform/keys/keys.h), in its order.
static_assert(PROGRAM_KEY_COUNT == SCRIPT_KEY_COUNT);

// "esc f1 f2 ...": every key name, for the message of an unknown one.
std::string key_names() {
    std::string names;
    for (const ProgramKey& key : PROGRAM_KEYS) {
        if (!names.empty()) names += ' ';
        names += key.script;
    }
    return names;
}

std::vector<ScriptEvent> played;
ScriptSetup played_setup;
// Index of the first event not yet applied; everything before it in played has gone to the
// platform.
size_t played_next = 0;
// Stays true after the last event has been fed: the platform override lasts until
// input_script_unload, not until the script runs out.
bool playing = false;

// Null when no recording is being made; the recording functions test it, so the frame may call
// them unconditionally.
FILE* record_file = nullptr;
std::string record_path;
std::string record_temporary;  // written there, renamed to record_path when closed
// The state last written for each key code, KEY_DOWN_BIT or 0. A line is written when the snapshot
// differs from it.
uint8_t recorded_keys[256];
int32_t recorded_x = 0;
int32_t recorded_y = 0;

// Newline is absent because the parser has already split on it; '\r' counts as a blank so that
// lines ending in CR LF read the same.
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
        // Tested once a further word is found, so trailing blanks after exactly max_tokens words
        // still give max_tokens. The words are views into line and live no longer than its text.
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
    // Refuses an empty word and a lone '-'.
    if (at == word.size()) return false;
    int64_t value = 0;
    for (; at < word.size(); ++at) {
        if (word[at] < '0' || word[at] > '9') return false;
        value = value * 10 + (word[at] - '0');
        // The limit is the width of the range, so callers need min <= 0 <= max for it to let every
        // valid number through. With the full int32_t range it is 4294967295, and one more digit
        // on a value that size is still far from overflowing int64_t.
        if (value > max - min) return false;  // keeps the sum small; range checked below
    }
    if (negative) value = -value;
    if (value < min || value > max) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

constexpr std::string_view SETUP_PREFIX = "# setup:";

// "layout L seed S boxes B scale X [map PATH]" after the prefix; an empty problem when it reads.
std::string parse_setup(std::string_view text, ScriptSetup* setup) {
    // Filled locally and copied out at the end, so a line with a problem leaves the caller's setup
    // as it was.
    ScriptSetup s;
    s.present = true;
    std::string_view words[8];
    // The map part is cut off before the words are split, because a path may contain blanks. With
    // no map, map_at is npos and fields is the whole text.
    const size_t map_at = text.find(" map ");
    const std::string_view fields = text.substr(0, map_at);
    const int count = split_words(fields, words, 8);
    if (count != 8 || words[0] != "layout" || words[2] != "seed" || words[4] != "boxes" ||
        words[6] != "scale")
        return "setup: expected 'layout L seed S boxes B scale X [map PATH]'";
    int32_t layout = 0, boxes = 0;
    if (!parse_integer(words[1], false, 0, 2, &layout)) return "setup: the layout is not 0, 1 or 2";
    // The lower bound passed is 0, with 1 tested apart, because parse_integer refuses digits above
    // max - min: with a minimum of 1 that limit would be 4095 and a pool of 4096 would be refused.
    if (!parse_integer(words[5], false, 0, 4096, &boxes) || boxes < 1)
        return "setup: the pool size is not a whole number from 1 to 4096";
    // The seed may pass INT32_MAX: read as a count of up to ten digits.
    uint64_t seed = 0;
    if (words[3].empty() || words[3].size() > 10) return "setup: the seed is not a whole number";
    for (char c : words[3]) {
        if (c < '0' || c > '9') return "setup: the seed is not a whole number";
        seed = seed * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits cannot overflow the 64-bit sum, so the range is tested once here: 4294967295
    // passes, 4294967296 does not.
    if (seed > UINT32_MAX) return "setup: the seed is not a whole number";
    // strtof needs a terminated string, which a view into the line is not.
    const std::string scale_text(words[7]);
    char* end = nullptr;
    const float scale = std::strtof(scale_text.c_str(), &end);
    // Written as !(scale > 0) so that a NaN is refused too; the upper bound refuses infinity. The
    // test of *end refuses trailing characters, as in "1.5x".
    if (end == scale_text.c_str() || *end != '\0' || !(scale > 0.0f) || scale > 10000.0f)
        return "setup: the scale is not a number above 0 and up to 10000";
    s.layout = layout;
    s.seed = static_cast<uint32_t>(seed);
    s.boxes = boxes;
    s.scale = scale;
    if (map_at != std::string_view::npos) {
        // 5 is the length of " map ".
        std::string_view map = text.substr(map_at + 5);
        while (!map.empty() && is_space(map.back())) map.remove_suffix(1);
        if (map.empty()) return "setup: 'map' names no file";
        s.map = std::string(map);
    }
    *setup = s;
    return "";
}

// Bytes outside printable ASCII become '?', so a damaged or binary script cannot put control
// characters into an error message.
std::string quoted(std::string_view word) {
    std::string text = "'";
    for (char c : word) text += (c >= 0x20 && c < 0x7f) ? c : '?';
    return text + "'";
}

}  // namespace

const char* script_key_name(int code) {
    const ProgramKey* key = program_key(code);
    return key != nullptr ? key->script : nullptr;
}

// Matches the whole name exactly, case included; -1 when no key has it.
int script_key_code(const char* name, size_t length) {
    const std::string_view wanted(name, length);
    for (const ProgramKey& key : PROGRAM_KEYS)
        if (wanted == key.script) return key.code;
    return -1;
}

// All or nothing: returns 1 with the events in file order, or 0 with out empty, setup untouched
// and error holding "name:line: problem" for the first bad line. setup may be null when the caller
// has no use for it.
int input_script_parse(const char* text, size_t length, const char* name,
                       std::vector<ScriptEvent>* out, char* error, size_t error_size,
                       ScriptSetup* setup) {
    out->clear();
    ScriptSetup setup_read;
    const std::string_view all(text, length);
    int32_t last_frame = 0;
    int line_number = 0;
    // The <= lets a start equal to the length through, which yields one empty last line that is
    // skipped. A last line without a newline sets line_start to length + 1 and ends the loop.
    for (size_t line_start = 0; line_start <= all.size();) {
        ++line_number;
        size_t line_end = all.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = all.size();
        std::string_view line = all.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        // Looked for before comments are cut, since the line starts with '#' and would otherwise
        // vanish as one. It must start in the first column; with a blank in front it is an
        // ordinary comment.
        if (line.substr(0, SETUP_PREFIX.size()) == SETUP_PREFIX) {
            const std::string problem =
                setup_read.present ? std::string("a second setup line")
                                   : parse_setup(line.substr(SETUP_PREFIX.size()), &setup_read);
            if (!problem.empty()) {
                std::snprintf(error, error_size, "%s:%d: %s", name, line_number, problem.c_str());
                out->clear();
                return 0;
            }
            continue;
        }
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);

        std::string problem;
        std::string_view words[4];
        // Five means more than four words, which the count test below refuses.
        const int count = split_words(line, words, 4);
        ScriptEvent event = {};
        if (count == 0) continue;
        if (count < 3 || count > 4) {
            problem = "expected 'FRAME KEY down|up', 'FRAME cursor X Y' or 'FRAME wheel N'";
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
        } else if (words[1] == "wheel") {
            event.kind = SCRIPT_WHEEL;
            if (count != 3)
                problem = "expected 'FRAME wheel N'";
            else if (!parse_integer(words[2], true, -SCRIPT_WHEEL_LIMIT, SCRIPT_WHEEL_LIMIT, &event.wheel))
                problem = "wheel notches " + quoted(words[2]) + " are not a whole number from " +
                          std::to_string(-SCRIPT_WHEEL_LIMIT) + " to " + std::to_string(SCRIPT_WHEEL_LIMIT);
        } else {
            event.kind = SCRIPT_KEY;
            // The key is looked up before the word count is judged, so a mistyped event name is
            // answered with the list of keys.
            event.code = script_key_code(words[1].data(), words[1].size());
            if (event.code < 0)
                problem = "unknown key " + quoted(words[1]) + " (keys: " + key_names() + ")";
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
        // Equal frames are allowed, so several events can share one: after an event at 12, another
        // at 12 passes and one at 11 is refused. input_script_feed relies on this order.
        last_frame = event.frame;
        out->push_back(event);
    }
    if (setup != nullptr) *setup = setup_read;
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
    // fread returns 0 at the end and on an error alike; the stream's error flag tells them apart
    // and must be read before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::snprintf(error, error_size, "%s: cannot read the input script", path);
        return 0;
    }
    // Parsed into locals, because the parser empties its output on failure: a script that does not
    // load leaves the one being played untouched.
    std::vector<ScriptEvent> events;
    ScriptSetup setup;
    if (!input_script_parse(text.data(), text.size(), path, &events, error, error_size, &setup))
        return 0;
    played = std::move(events);
    played_setup = setup;
    played_next = 0;
    playing = true;
    platform_input_override(true);
    return 1;
}

const ScriptSetup& input_script_setup() { return played_setup; }

void input_script_unload() {
    played.clear();
    played_setup = ScriptSetup{};
    played_next = 0;
    // Switches the override off only if a load switched it on, so unloading with no script does
    // nothing to the platform.
    if (playing) platform_input_override(false);
    playing = false;
}

// With events at frames 3, 3 and 7, a call for frame 5 applies the first two and a call for 7 the
// third. A later call with a smaller frame applies nothing again, as played_next does not go back.
void input_script_feed(int32_t frame) {
    if (!playing) return;
    // Events of frames already past (a script fed from a later frame on) still apply, in order.
    while (played_next < played.size() && played[played_next].frame <= frame) {
        const ScriptEvent& event = played[played_next++];
        if (event.kind == SCRIPT_KEY)
            platform_input_set_key(event.code, event.down);
        else if (event.kind == SCRIPT_WHEEL)
            platform_input_add_wheel(event.wheel);
        else
            platform_input_set_cursor(event.x, event.y);
    }
}

int input_record_open(const char* path, char* error, size_t error_size) {
    // A recording still open is finished under its own name before the shared state is reused.
    if (record_file != nullptr) input_record_close();
    record_temporary = output_temporary_name(path);
    record_file = std::fopen(record_temporary.c_str(), "w");
    if (record_file == nullptr) {
        std::snprintf(error, error_size, "%s: cannot write the input recording: %s", path,
                      std::strerror(errno));
        return 0;
    }
    record_path = path;
    // Recording starts from all keys up and the cursor at (0, 0), so a key already held in the
    // first recorded frame is written as a "down" there.
    std::memset(recorded_keys, 0, sizeof recorded_keys);
    recorded_x = 0;
    recorded_y = 0;
    // The parser skips this line as a comment, since it does not begin with SETUP_PREFIX.
    std::fputs("# stakovin input: FRAME KEY down|up, FRAME cursor X Y\n", record_file);
    return 1;
}

void input_record_setup(const ScriptSetup& setup) {
    if (record_file == nullptr) return;
    // Writes what parse_setup reads, for example "# setup: layout 1 seed 7 boxes 200 scale 1.5".
    // Nine significant digits are enough for a float to read back as the same value.
    std::fprintf(record_file, "%.*s layout %d seed %u boxes %d scale %.9g",
                 static_cast<int>(SETUP_PREFIX.size()), SETUP_PREFIX.data(), setup.layout,
                 static_cast<unsigned>(setup.seed), setup.boxes, static_cast<double>(setup.scale));
    if (!setup.map.empty()) std::fprintf(record_file, " map %s", setup.map.c_str());
    std::fputc('\n', record_file);
}

void input_record_frame(int32_t frame, const InputSnapshot& in) {
    if (record_file == nullptr) return;
    for (const ProgramKey& key : PROGRAM_KEYS) {
        // Masked to the down bit so that other bits in the key's byte do not count as changes. A
        // key held from frame 10 to 14 gives two lines, "down" at 10 and "up" at 15.
        const uint8_t now = in.current[key.code] & KEY_DOWN_BIT;
        if (now == recorded_keys[key.code]) continue;
        std::fprintf(record_file, "%d %s %s\n", frame, key.script, now ? "down" : "up");
        recorded_keys[key.code] = now;
    }
    // The frame's notches as one event: a replay adds them up to the same count.
    if (in.wheel != 0) std::fprintf(record_file, "%d wheel %d\n", frame, in.wheel);
    // The cursor the frame's snapshot took, so a replay turns the camera exactly as this run.
    const int32_t x = in.cursor_x;
    const int32_t y = in.cursor_y;
    if (x != recorded_x || y != recorded_y) {
        std::fprintf(record_file, "%d cursor %d %d\n", frame, x, y);
        recorded_x = x;
        recorded_y = y;
    }
}

// Copies the recording so far to path while it goes on. The source is the temporary file, as the
// final name is not taken until close.
int input_record_copy(const char* path, char* error, size_t error_size) {
    if (record_file == nullptr) {
        std::snprintf(error, error_size, "%s: no input recording is being made", path);
        return 0;
    }
    // The copy reads through a second handle, which would miss lines still in this stream's
    // buffer.
    if (std::fflush(record_file) != 0 || std::ferror(record_file) != 0) {
        std::snprintf(error, error_size, "%s: the input recording could not be written", record_path.c_str());
        return 0;
    }
    FILE* from = std::fopen(record_temporary.c_str(), "rb");
    if (from == nullptr) {
        std::snprintf(error, error_size, "%s: cannot read the input recording: %s", record_temporary.c_str(),
                      std::strerror(errno));
        return 0;
    }
    OutputFile out;
    if (!output_file_begin(out, path, "the input recording")) {
        std::fclose(from);
        std::snprintf(error, error_size, "%s: cannot write the input recording (the cause is on the console)", path);
        return 0;
    }
    char chunk[4096];
    size_t got = 0;
    bool failed = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, from)) > 0)
        if (std::fwrite(chunk, 1, got, out.file) != got) failed = true;
    if (std::ferror(from) != 0) failed = true;
    std::fclose(from);
    if (failed) {
        output_file_discard(out);
        std::snprintf(error, error_size, "%s: the input recording could not be copied", path);
        return 0;
    }
    if (!output_file_commit(out)) {
        std::snprintf(error, error_size, "%s: cannot write the input recording (the cause is on the console)", path);
        return 0;
    }
    return 1;
}

// Drops the recording without touching a file already at record_path. The stream is closed first
// because some systems refuse to remove an open file.
void input_record_discard() {
    if (record_file == nullptr) return;
    std::fclose(record_file);
    record_file = nullptr;
    std::remove(record_temporary.c_str());
}

// Returns 1 when there is nothing to close, so a second call is harmless. An incomplete recording
// is removed rather than renamed, which keeps an earlier file at record_path.
int input_record_close() {
    if (record_file == nullptr) return 1;
    const bool failed = std::ferror(record_file) != 0;
    // Closing writes out what is still buffered, so a full disk may show up here for the first
    // time; ferror had to be read before, while the stream was valid.
    const bool closed = std::fclose(record_file) == 0;
    record_file = nullptr;
    if (failed || !closed) {
        std::fprintf(stderr, "%s: the input recording could not be written completely\n",
                     record_path.c_str());
        std::remove(record_temporary.c_str());
        return 0;
    }
    return output_temporary_commit(record_temporary.c_str(), record_path.c_str(),
                                   "the input recording");
}
