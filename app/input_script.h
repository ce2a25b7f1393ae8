// Input scripts: the keys, mouse buttons and cursor of a run as text, one event a line.
//   FRAME KEY down|up     KEY: esc f1 f2 f3 up down left right numpad0 shift lbutton rbutton
//                               p n h ctrl mbutton f4 f5 f9 space home plus minus numpadplus
//                               numpadminus lbracket rbracket
//   FRAME cursor X Y      client pixels
//   FRAME wheel N         the mouse wheel turned N notches (positive away from the user);
//                         several in one frame add up
//   # comment             (also after an event)
//   # setup: layout L seed S boxes B scale X [map PATH]
//                         the run's setup, written by a recording after its start-up: the
//                         layout built, the seed, the pool size, the map's scale and the map
//                         (to the end of the line; none: the shipped map)
// An event takes effect in the keyboard snapshot of frame FRAME, frames counting from 0; the
// frames of the lines never decrease. Replaying a recorded script gives the recorded run's
// snapshots frame by frame.
// Writers: input_script_load / input_script_feed (the played script), input_record_* (the
// recording). Both run at start-up and once per frame around read_keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct InputSnapshot;

enum ScriptEventKind : int32_t { SCRIPT_KEY, SCRIPT_CURSOR, SCRIPT_WHEEL };

struct ScriptEvent {
    int32_t frame;
    int32_t kind;
    int32_t code;  // key: virtual-key code
    bool down;     // key: pressed (true) or released
    int32_t x, y;  // cursor
    int32_t wheel; // wheel: notches
};

// The keys of the key table (platform/keys/keys.h), each with its script name: a key added
// there is a word added to the file format.
inline constexpr int SCRIPT_KEY_COUNT = 28;
// A wheel event's notches lie within this many either way.
inline constexpr int32_t SCRIPT_WHEEL_LIMIT = 1000000;

// What a run was started with, as a recording's setup line holds it.
struct ScriptSetup {
    bool present = false;  // the script has a setup line
    int32_t layout = 0;
    uint32_t seed = 0;
    int32_t boxes = 0;
    float scale = 8.0f;
    std::string map;  // empty: the shipped map
};

// The key's script name, or nullptr when the code has none.
const char* script_key_name(int code);
// The key's virtual-key code, or -1 for an unknown name.
int script_key_code(const char* name, size_t length);

// Parses script text. 1 with the events in out; 0 with "NAME:LINE: what is wrong" in error.
// A setup line, when setup is given, fills it (present false without one).
int input_script_parse(const char* text, size_t length, const char* name,
                       std::vector<ScriptEvent>* out, char* error, size_t error_size,
                       ScriptSetup* setup = nullptr);
// Reads and parses a script file and makes it the input of the run: the platform's devices are
// replaced by the script's state (no key down, cursor at 0, 0 until events say otherwise).
// 0 with the file and the cause in error.
int input_script_load(const char* path, char* error, size_t error_size);
// Forgets the script and gives the input back to the devices.
void input_script_unload();
// The loaded script's setup line (present false when it has none or no script is loaded).
const ScriptSetup& input_script_setup();
// Applies the events of this frame; call before read_keyboard. Nothing without a script.
void input_script_feed(int32_t frame);

// Starts writing the run's input to path. 0 with the file and the cause in error.
int input_record_open(const char* path, char* error, size_t error_size);
// Writes the run's setup line; call once after the start-up, before the first frame.
void input_record_setup(const ScriptSetup& setup);
// Writes what changed in this frame's snapshot and cursor; call after read_keyboard. Nothing
// while no recording is open.
void input_record_frame(int32_t frame, const InputSnapshot& in);
// Writes the recording so far (every frame recorded until now, as the file would end if the
// run ended here) to path, while the recording goes on. 0 with the cause in error, also when no
// recording is open.
int input_record_copy(const char* path, char* error, size_t error_size);
// Ends the recording; 1, or 0 with the cause on stderr when the file could not be written.
int input_record_close();
// Ends the recording without keeping it (start-up failed): an earlier file at its path stays.
void input_record_discard();
