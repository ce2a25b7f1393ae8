// The state file's schema: one table of its keys in the order they are written, each with how
// its value is spelled, where it lives in the World (or in each box or live particle) and the
// limits a value read back must keep. The writer, the reader, the copy of a read state into a
// world and the format's description (docs/state-file.md, checked against
// state_schema_describe by the tests) all run from it: a new piece of state is one row here.
// The table is constant; nothing writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct World;

// 2: the program's own generator and maths, the same on every platform (1 is refused).
inline constexpr int32_t STATE_FORMAT_VERSION = 2;
inline constexpr const char* STATE_FORMAT_NAME = "stakovin state";

// How one value is held in memory.
enum class StateStore : uint8_t { I8, U8, I16, U16, I32, U32, U64, F32, BOOL };

// How a column is spelled in the file.
enum class StateSpell : uint8_t {
    WHOLE,    // a whole number within [min, max]
    TRUTH,    // true or false
    BITS,     // every float as its 32 bits in 8 hex digits ("3f800000"), flat in the array
    DECIMAL,  // every float with 9 significant digits (null when not finite), a Vec3 as
              // [x, y, z], several Vec3 as a list of them; the summary's spelling, never read
    SLOT,     // the row's slot: the pool index of a box, the table slot of a particle
};

// What the record of a column is: the world, one box of its pool, one particle slot.
enum class StateRecord : uint8_t { WORLD, BOX, PARTICLE };

struct StateColumn {
    const char* name;
    StateSpell spell;
    StateStore store;
    int16_t count;        // values held side by side: 1, or floats (3 a Vec3, 24 eight Vec3)
    long long min, max;   // WHOLE and SLOT: the range a value read must lie in
    bool ranged;          // BITS: every float read must lie in [low, high] (NaN does not)
    float low, high;
    bool new_line;        // DECIMAL: its key begins a new line of the summary
    void* (*at)(void* record);  // where the values live in the record (null for SLOT)
    const char* place;    // the member's name in the record, for the description
};

enum class StateShape : uint8_t {
    VALUE,      // one column, bare
    FORMAT,     // STATE_FORMAT_NAME as a string
    VERSION,    // STATE_FORMAT_VERSION as a whole number
    TUPLE,      // the columns of the world as one array
    OBJECT,     // the columns of the world as an object of their names
    ROWS,       // one array (or object: row_objects) of the columns per row
    ROW_COUNT,  // the number of rows, which the rows read after it must match
    KEY_SET,    // the indices of a byte table's bytes that are not 0, rising
};

// The rows of a ROWS or ROW_COUNT field.
enum class StateRows : uint8_t {
    NONE,
    POOL,            // every slot of the pool, slot 0 first
    LIVE_PARTICLES,  // the particle slots whose life is not 0, rising
};

struct StateField {
    const char* key;
    StateShape shape;
    StateRows rows;
    StateRecord record;  // of the columns
    bool row_objects;    // ROWS: each row an object of the column names
    // false: the summary, which the record repeats exactly: read as any JSON value and
    // dropped (and not required).
    bool read;
    // Put into the world on a load; false for what only describes the state (the kind, the
    // version, the pool's size, which must be the world's).
    bool copied;
    std::span<const StateColumn> columns;
    // A key that must come before this one (null: none).
    const char* after;
    // Checked once the value is read whole (each row of ROWS, else the world): the reason it
    // is refused, or null; rule says what it holds to, for the description.
    const char* (*check)(const void* record);
    const char* rule;
    uint8_t mark;        // KEY_SET: the byte a listed index holds
    const char* what;    // for the description
};

// The keys, in the file's order; at most STATE_FIELDS_MAX of them.
inline constexpr size_t STATE_FIELDS_MAX = 64;
std::span<const StateField> state_fields();

// Checks of a whole state against itself, run once every key is read: the reason the state
// is refused, or null.
const char* state_check_whole(const World& state);

// Rows: how many, and the record of a slot (null when slot is outside them). LIVE_PARTICLES
// rows exist at every slot of the table; state_row_live says which are written.
int32_t state_row_end(const World& world, StateRows rows);
void* state_row_record(World& world, StateRows rows, int32_t slot);
bool state_row_live(const World& world, StateRows rows, int32_t slot);
// Marks a slot of LIVE_PARTICLES free (its life 0); nothing for the pool.
void state_row_free(World& world, StateRows rows, int32_t slot);

// The format's description in Markdown, from the table (docs/state-file.md holds it between
// its two markers).
std::string state_schema_describe();
inline constexpr const char* STATE_DOC_BEGIN = "<!-- state fields: begin -->";
inline constexpr const char* STATE_DOC_END = "<!-- state fields: end -->";
// doc with the description in place of what its markers hold: true, or false (out untouched)
// when doc lacks them.
bool state_doc_splice(const std::string& doc, std::string* out);
