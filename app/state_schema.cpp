/*
 * Builds the table of the saved state's keys at compile time, together with the checks and row
 * access that go with it. STATE_PLACE turns a member into a Place; the column builders add
 * spelling and limits; field and its wrappers group columns into the rows of FIELDS. Limits are
 * checked in three layers: a column's own range, a field's check across one record, and
 * WHOLE_RULES across the finished state, each relying on the layer before it. The description at
 * the end is generated from the same tables, so changing a limit, a key or a reason changes that
 * text too.
 */
#include "app/state_schema.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "app/frame_pacing.h"
#include "core/random.h"
#include "physics/box.h"
#include "platform/keys/keys.h"
#include "play/controls.h"
#include "play/grab.h"
#include "play/particles.h"
#include "play/world.h"

namespace {

// How a member is held, from its type.
template <class T> struct Held;
// The primary template has no definition, so a member of a type not listed here stops the build
// instead of being read with the wrong width.
template <> struct Held<int8_t> { static constexpr StateStore store = StateStore::I8; static constexpr int16_t count = 1; };
template <> struct Held<uint8_t> { static constexpr StateStore store = StateStore::U8; static constexpr int16_t count = 1; };
template <> struct Held<int16_t> { static constexpr StateStore store = StateStore::I16; static constexpr int16_t count = 1; };
template <> struct Held<uint16_t> { static constexpr StateStore store = StateStore::U16; static constexpr int16_t count = 1; };
template <> struct Held<int32_t> { static constexpr StateStore store = StateStore::I32; static constexpr int16_t count = 1; };
template <> struct Held<uint32_t> { static constexpr StateStore store = StateStore::U32; static constexpr int16_t count = 1; };
template <> struct Held<uint64_t> { static constexpr StateStore store = StateStore::U64; static constexpr int16_t count = 1; };
template <> struct Held<bool> { static constexpr StateStore store = StateStore::BOOL; static constexpr int16_t count = 1; };
template <> struct Held<float> { static constexpr StateStore store = StateStore::F32; static constexpr int16_t count = 1; };
template <> struct Held<Vec3> { static constexpr StateStore store = StateStore::F32; static constexpr int16_t count = 3; };
// Eight Vec3 give a count of 24. The count is an int16_t, so an array longer than 10922 Vec3 would
// no longer fit.
template <size_t N> struct Held<Vec3[N]> { static constexpr StateStore store = StateStore::F32; static constexpr int16_t count = 3 * N; };
// A count above 1 on a whole-number column is what makes spelling describe a byte table rather
// than a single number.
template <size_t N> struct Held<uint8_t[N]> { static constexpr StateStore store = StateStore::U8; static constexpr int16_t count = N; };
// A Vec3 is read and written as three floats side by side.
static_assert(sizeof(Vec3) == 3 * sizeof(float));

// Carries what the compiler knows of a member into the column builders. The accessor is a plain
// function pointer over void*, so columns of World, Box and Particle share one type; nothing
// checks the cast, so the caller must pass the kind of record named in STATE_PLACE. The text is
// the member as written there, for example camera.eye.
struct Place {
    StateStore store;
    int16_t count;
    void* (*at)(void*);
    const char* text;
};

// Where member lives in a Record, and how it is held.
#define STATE_PLACE(Record, member)                                                         \
    Place{Held<std::remove_cvref_t<decltype(std::declval<Record&>().member)>>::store,        \
          Held<std::remove_cvref_t<decltype(std::declval<Record&>().member)>>::count,        \
          +[](void* record) -> void* { return &static_cast<Record*>(record)->member; }, #member}

// Both limits are inclusive. They are long long, which holds every value of the 32-bit types but
// not the upper half of a uint64_t.
constexpr StateColumn whole(const char* name, Place p, long long min, long long max) {
    return {name, StateSpell::WHOLE, p.store, p.count, min, max, false, 0.0f, 0.0f, false, p.at, p.text};
}
// The full range of the member's type.
template <class T>
constexpr StateColumn whole_of(const char* name, Place p) {
    // T is given by hand and is not compared with the member's type, so change the two together.
    // int8_t gives -128..127; uint64_t would not work here, since its maximum becomes -1 as a long
    // long, so such a member needs explicit limits through whole.
    return whole(name, p, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}
constexpr StateColumn truth(const char* name, Place p) {
    return {name, StateSpell::TRUTH, p.store, p.count, 0, 1, false, 0.0f, 0.0f, false, p.at, p.text};
}
constexpr StateColumn bits(const char* name, Place p) {
    // With ranged false the zeros for low and high are placeholders, not limits: the column itself
    // sets no bound on the float.
    return {name, StateSpell::BITS, p.store, p.count, 0, 0, false, 0.0f, 0.0f, false, p.at, p.text};
}
constexpr StateColumn bits_within(const char* name, Place p, float low, float high) {
    return {name, StateSpell::BITS, p.store, p.count, 0, 0, true, low, high, false, p.at, p.text};
}
constexpr StateColumn decimal(const char* name, Place p, bool new_line = false) {
    return {name, StateSpell::DECIMAL, p.store, p.count, 0, 0, false, 0.0f, 0.0f, new_line, p.at, p.text};
}
// A slot has no member behind it, so its accessor is null, and describe_columns uses that to leave
// out the member's name. The limit is inclusive, which is why callers pass a capacity less one.
constexpr StateColumn slot(long long max) {
    return {"slot", StateSpell::SLOT, StateStore::I32, 1, 0, max, false, 0.0f, 0.0f, false, nullptr, ""};
}

// ---- The columns -----------------------------------------------------------------------------

constexpr StateColumn FRAME[] = {
    whole_of<int32_t>("frame", STATE_PLACE(World, frame_number))};
// The upper limit is that of the largest pool allowed, not of this state's pool, whose size comes
// later in the file. An index that fits here but lies at or past pool.count is refused by the
// first of WHOLE_RULES.
constexpr StateColumn PLAYER_BOX[] = {
    whole("player_box", STATE_PLACE(World, player_box), -1, BOX_POOL_MAX - 1)};
constexpr StateColumn CAMERA_SUMMARY[] = {
    decimal("eye", STATE_PLACE(World, camera.eye)), decimal("yaw", STATE_PLACE(World, camera.yaw)),
    decimal("pitch", STATE_PLACE(World, camera.pitch)), decimal("roll", STATE_PLACE(World, camera.roll))};
constexpr StateColumn BOX_SUMMARY[] = {
    slot(BOX_POOL_MAX - 1),
    whole("in_use", STATE_PLACE(Box, in_use), 0, 1),
    decimal("centre", STATE_PLACE(Box, centre)),
    decimal("axis_front", STATE_PLACE(Box, axis_front)),
    decimal("axis_up", STATE_PLACE(Box, axis_up)),
    decimal("axis_side", STATE_PLACE(Box, axis_side)),
    decimal("max_speed", STATE_PLACE(Box, max_speed)),
    decimal("corners", STATE_PLACE(Box, corner_pos), true)};
constexpr StateColumn SEED[] = {whole_of<uint32_t>("seed", STATE_PLACE(World, random.seed))};
// The upper limit stops at INT64_MAX because a column's limits are long long.
constexpr StateColumn DRAWS[] = {whole("draws", STATE_PLACE(World, random.draws), 0, INT64_MAX)};
constexpr StateColumn RANDOM_STATE[] = {
    whole_of<uint32_t>("random_state", STATE_PLACE(World, random.state))};
constexpr StateColumn PAUSED[] = {truth("paused", STATE_PLACE(World, paused))};
constexpr StateColumn PAUSED_FRAMES[] = {
    whole_of<int32_t>("paused_frames", STATE_PLACE(World, paused_frames))};
constexpr StateColumn CAMERA_BITS[] = {
    bits("eye", STATE_PLACE(World, camera.eye)), bits("yaw", STATE_PLACE(World, camera.yaw)),
    bits("pitch", STATE_PLACE(World, camera.pitch)), bits("roll", STATE_PLACE(World, camera.roll))};
constexpr StateColumn DRAG_ANCHOR[] = {
    whole_of<int32_t>("x", STATE_PLACE(World, drag_last_x)),
    whole_of<int32_t>("y", STATE_PLACE(World, drag_last_y))};
// The box is limited here only by the largest pool; that it lies in the actual pool and names a
// slot in use is left to the last two of WHOLE_RULES.
constexpr StateColumn GRAB[] = {
    whole("box", STATE_PLACE(World, grab.box), -1, BOX_POOL_MAX - 1),
    whole("button", STATE_PLACE(World, grab.button), 0, 255),
    bits("distance", STATE_PLACE(World, grab.distance)),
    bits("offset", STATE_PLACE(World, grab.offset)),
    bits("target", STATE_PLACE(World, grab.target))};
// The orbit's distance and the scene's home (zoom, the home key).
constexpr StateColumn CAMERA_ORBIT[] = {
    bits_within("distance", STATE_PLACE(World, camera_distance), CAMERA_DISTANCE_MIN, CAMERA_DISTANCE_MAX),
    bits("home_yaw", STATE_PLACE(World, camera_home.yaw)),
    bits("home_pitch", STATE_PLACE(World, camera_home.pitch)),
    bits_within("home_distance", STATE_PLACE(World, camera_home.distance), CAMERA_DISTANCE_MIN,
                CAMERA_DISTANCE_MAX)};
// The rate of time and the drawn frames slow motion has waited.
constexpr StateColumn TIME_RATE[] = {
    whole("rate", STATE_PLACE(World, time_rate), TIME_RATE_SLOWEST, TIME_RATE_FASTEST),
    whole("slow_wait", STATE_PLACE(World, slow_wait), 0, 3)};
// The presses slow motion holds over for its next simulated frame.
constexpr StateColumn HELD_OVER[] = {whole("key", STATE_PLACE(World, held_over_presses), 0, 255)};
// The minimum of 1 means that a state with an empty pool is refused.
constexpr StateColumn POOL[] = {whole("pool", STATE_PLACE(World, pool.count), 1, BOX_POOL_MAX)};
// The limit of control is the four flags combined, the largest value that any combination of them
// can have. Holding in_use to 0 or 1 lets the grab rule below test for exactly 1.
constexpr StateColumn BOX_RECORD[] = {
    slot(BOX_POOL_MAX - 1),
    whole("in_use", STATE_PLACE(Box, in_use), 0, 1),
    whole("shape", STATE_PLACE(Box, shape), 0, BOX_SHAPE_COUNT - 1),
    whole_of<int32_t>("cell_x", STATE_PLACE(Box, cell_x)),
    whole_of<int32_t>("cell_z", STATE_PLACE(Box, cell_z)),
    whole("control", STATE_PLACE(Box, control), 0, CONTROL_UP | CONTROL_DOWN | CONTROL_LEFT | CONTROL_RIGHT),
    bits("centre", STATE_PLACE(Box, centre)),
    bits("axis_front", STATE_PLACE(Box, axis_front)),
    bits("axis_up", STATE_PLACE(Box, axis_up)),
    bits("axis_side", STATE_PLACE(Box, axis_side)),
    bits("impulse", STATE_PLACE(Box, impulse)),
    bits("corner_pos", STATE_PLACE(Box, corner_pos)),
    bits("corner_vel", STATE_PLACE(Box, corner_vel)),
    bits("corner_prev", STATE_PLACE(Box, corner_prev)),
    bits("mean_vel", STATE_PLACE(Box, mean_vel)),
    bits("max_speed", STATE_PLACE(Box, max_speed))};
// The limit is the capacity itself, not one less: a full table has no slot that may be free, and
// the value then points just past the end. It also keeps the loop in WHOLE_RULES inside the slots.
constexpr StateColumn FIRST_MAYBE_FREE[] = {
    whole("particle_first_maybe_free", STATE_PLACE(World, particles.first_maybe_free), 0, PARTICLE_CAPACITY)};
// The range of life admits 0, which marks a free slot; particle_is_live refuses that value for
// each row.
constexpr StateColumn PARTICLE_RECORD[] = {
    slot(PARTICLE_CAPACITY - 1),
    whole_of<uint8_t>("alpha", STATE_PLACE(Particle, alpha)),
    whole_of<int8_t>("alpha_step", STATE_PLACE(Particle, alpha_step)),
    whole_of<int8_t>("texture", STATE_PLACE(Particle, texture)),
    whole_of<int16_t>("life", STATE_PLACE(Particle, life)),
    whole_of<int16_t>("delay", STATE_PLACE(Particle, delay)),
    bits("position", STATE_PLACE(Particle, position)),
    bits("velocity", STATE_PLACE(Particle, velocity)),
    bits("axis_u", STATE_PLACE(Particle, axis_u)),
    bits("axis_v", STATE_PLACE(Particle, axis_v)),
    bits("size", STATE_PLACE(Particle, size)),
    bits("size_step", STATE_PLACE(Particle, size_step))};

#undef STATE_PLACE

// ---- The checks of a value -------------------------------------------------------------------

const char* slow_wait_in_its_group(const void* record) {
    const World& w = *static_cast<const World*>(record);
    // A rate of -1 allows a slow_wait of 0 or 1, and a rate of -2 gives 1 << 2 = 4, so 0 to 3.
    // Only the upper side is tested here: a negative slow_wait, or a rate low enough to make the
    // shift invalid, has to be stopped by the limits in TIME_RATE first.
    const bool ok = w.time_rate >= 0 ? w.slow_wait == 0 : w.slow_wait < (1 << -w.time_rate);
    return ok ? nullptr : "slow_wait is past its rate's group";
}

// A negative life counts as live, as it does in state_row_live; the two tests must agree, or a
// written particle could be refused when read back.
const char* particle_is_live(const void* record) {
    return static_cast<const Particle*>(record)->life != 0 ? nullptr
                                                           : "a life of 0 is a free slot, not written";
}

// ---- The keys --------------------------------------------------------------------------------

constexpr StateField field(const char* key, StateShape shape, std::span<const StateColumn> columns,
                           const char* what) {
    // The defaults suit a single value of the World that is read, required and copied. The
    // wrappers below each take such a field by value, change what differs and return it, so they
    // can be nested. The initialiser is positional and must follow the member order of StateField.
    return {key, shape, StateRows::NONE, StateRecord::WORLD, false, true, true, columns, nullptr,
            nullptr, nullptr, 0, what};
}
// Takes the key out of loading altogether, so whatever it shows must also be held by a key that is
// read.
constexpr StateField summary(StateField f) {
    f.read = false;
    f.copied = false;
    return f;
}
// The record must match what the columns point into. Row columns of the pool go with BOX and those
// of the particles with PARTICLE, while the pool key keeps WORLD because its one column is World's
// pool.count.
constexpr StateField rows(StateField f, StateRows rows, StateRecord record) {
    f.rows = rows;
    f.record = record;
    return f;
}
// The two texts serve different readers: check returns the reason for a refusal, and rule is the
// condition printed in the description. Keep them in step when either changes.
constexpr StateField checked(StateField f, const char* (*check)(const void*), const char* rule) {
    f.check = check;
    f.rule = rule;
    return f;
}
// Unlike summary, this leaves read set, so the key is still required and checked; it is only not
// put into the world.
constexpr StateField only_described(StateField f) {
    f.copied = false;
    return f;
}
constexpr StateField after(StateField f, const char* key) {
    f.after = key;
    return f;
}

// The order of these rows is the order of the file, so moving one changes the format. A key that
// needs an earlier one says so with after, as box_records does with pool, whose count its rows
// must match.
constexpr StateField FIELDS[] = {
    // The summary that runs are compared by (scripts/session-hashes cuts the file after
    // "boxes"): decimal floats, of which only frame and player_box are read back.
    field("frame", StateShape::VALUE, FRAME, "the number the next frame runs as"),
    field("player_box", StateShape::VALUE, PLAYER_BOX, "the player's box, -1 none"),
    summary(field("camera", StateShape::OBJECT, CAMERA_SUMMARY, "the camera")),
    summary([] {
        // Built in a lambda called on the spot because no wrapper sets row_objects; held_over does
        // the same for mark.
        StateField f = rows(field("boxes", StateShape::ROWS, BOX_SUMMARY, "every slot of the pool"),
                            StateRows::POOL, StateRecord::BOX);
        f.row_objects = true;
        return f;
    }()),
    // The whole record, every float as its bits.
    only_described(field("format", StateShape::FORMAT, {}, "the kind of file")),
    only_described(field("version", StateShape::VERSION, {}, "the format's version")),
    field("seed", StateShape::VALUE, SEED, "the generator's last seed (core/random.h)"),
    field("draws", StateShape::VALUE, DRAWS, "the generator's draws since that seed"),
    field("random_state", StateShape::VALUE, RANDOM_STATE, "the generator's state"),
    field("paused", StateShape::VALUE, PAUSED, "the simulation stands still"),
    field("paused_frames", StateShape::VALUE, PAUSED_FRAMES, "drawn frames less simulated frames"),
    field("camera_bits", StateShape::TUPLE, CAMERA_BITS, "the camera"),
    field("drag_anchor", StateShape::TUPLE, DRAG_ANCHOR, "the cursor at the last frame of a drag"),
    field("grab", StateShape::TUPLE, GRAB, "the held box, -1 none"),
    field("camera_orbit", StateShape::TUPLE, CAMERA_ORBIT, "the orbit's distance and the scene's home"),
    checked(field("time_rate", StateShape::TUPLE, TIME_RATE, "the rate of time"), slow_wait_in_its_group,
            "slow_wait is 0 at a rate of 0 or more, below 2^-rate at a lower one"),
    [] {
        StateField f = field("held_over", StateShape::KEY_SET, HELD_OVER,
                             "the keys of presses slow motion holds over");
        // The file lists only which keys are set, not their bytes, so a load needs a value to
        // store for each listed index. A byte that was not 0 comes back as exactly this bit.
        f.mark = KEY_DOWN_BIT;
        return f;
    }(),
    only_described(rows(field("pool", StateShape::ROW_COUNT, POOL, "the pool's size"), StateRows::POOL,
                        StateRecord::WORLD)),
    after(rows(field("box_records", StateShape::ROWS, BOX_RECORD, "every slot of the pool"),
               StateRows::POOL, StateRecord::BOX),
          "pool"),
    field("particle_first_maybe_free", StateShape::VALUE, FIRST_MAYBE_FREE,
          "every particle slot below it is live"),
    checked(rows(field("particles", StateShape::ROWS, PARTICLE_RECORD, "the live particles"),
                 StateRows::LIVE_PARTICLES, StateRecord::PARTICLE),
            particle_is_live, "no life is 0"),
};

// A 65th key stops the build here, so storage sized by STATE_FIELDS_MAX has room for the whole
// table.
static_assert(std::size(FIELDS) <= STATE_FIELDS_MAX);

}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const StateField> state_fields() { return FIELDS; }

namespace {

// What a whole state holds to, each with the reason a state that breaks it is refused for.
struct WholeRule {
    // Lambdas without captures convert to this plain function pointer, which keeps the table
    // constexpr.
    bool (*holds)(const World&);
    const char* reason;
};
// The order matters: the rules run from the top and stop at the first that fails. The last one
// indexes pool.boxes with grab.box, which is within bounds only because the rule before it has
// already held.
constexpr WholeRule WHOLE_RULES[] = {
    {[](const World& s) { return s.player_box < s.pool.count; }, "player_box is outside the pool"},
    {[](const World& s) {
         // With a value of 3, slots 0, 1 and 2 must be live, while slot 3 may be either. A value
         // of 0 claims nothing and holds for any table.
         for (int i = 0; i < s.particles.first_maybe_free; ++i)
             if (s.particles.slots[i].life == 0) return false;
         return true;
     },
     "particle_first_maybe_free passes a free slot"},
    {[](const World& s) { return s.grab.box < s.pool.count; }, "grab box is outside the pool"},
    {[](const World& s) { return s.grab.box < 0 || s.pool.boxes[s.grab.box].in_use == 1; },
     "the grab holds a free slot"},
};

}  // namespace

// Returns the reason of the first broken rule only, even when several are broken. The columns' own
// limits must have been checked before, since the rules index with values taken from the state.
const char* state_check_whole(const World& state) {
    for (const WholeRule& rule : WHOLE_RULES)
        if (!rule.holds(state)) return rule.reason;
    return nullptr;
}

// The end is exclusive: a pool of 100 gives slots 0 to 99. For particles it is the whole table
// rather than the number of live ones, so a walk over them must ask state_row_live at each slot.
int32_t state_row_end(const World& world, StateRows rows) {
    switch (rows) {
        // Without an array of boxes there are no rows, whatever count says, so state_row_record
        // returns null and does not index a null pointer.
        case StateRows::POOL: return world.pool.boxes != nullptr ? world.pool.count : 0;
        case StateRows::LIVE_PARTICLES: return PARTICLE_CAPACITY;
        case StateRows::NONE: break;
    }
    return 0;
}

void* state_row_record(World& world, StateRows rows, int32_t slot) {
    // For NONE the end is 0, so every slot is turned away here and what is left after the pool can
    // only be a particle.
    if (slot < 0 || slot >= state_row_end(world, rows)) return nullptr;
    if (rows == StateRows::POOL) return &world.pool.boxes[slot];
    return &world.particles.slots[slot];
}

bool state_row_live(const World& world, StateRows rows, int32_t slot) {
    // Pool slots count as live even when in_use is 0, so that every one is written. The slot is
    // not checked here; it must be below state_row_end.
    return rows != StateRows::LIVE_PARTICLES || world.particles.slots[slot].life != 0;
}

void state_row_free(World& world, StateRows rows, int32_t slot) {
    // Only life changes. Since first_maybe_free is left alone, freeing a slot below it breaks a
    // rule of WHOLE_RULES until that value is set to match.
    if (rows == StateRows::LIVE_PARTICLES) world.particles.slots[slot].life = 0;
}

// ---- The description -------------------------------------------------------------------------

namespace {

const char* record_name(StateRecord record) {
    switch (record) {
        case StateRecord::BOX: return "Box";
        case StateRecord::PARTICLE: return "Particle";
        case StateRecord::WORLD: break;
    }
    return "World";
}

// The numbers are taken as long long so that counts, limits and the version all widen to match
// %lld; a format may use at most two of them and no other kind. Text past 127 characters is cut,
// so strings of unknown length are added to out directly.
void append(std::string& out, const char* format, long long a = 0, long long b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    out += text;
}

// "3 floats as bits", "a whole number in 0..1", ...
std::string spelling(const StateColumn& c) {
    std::string s;
    switch (c.spell) {
        case StateSpell::WHOLE:
            // For a byte table the limits apply to the indices, not to the bytes: held_over reads
            // as the rising indices in 0..255.
            if (c.count > 1) append(s, "the rising indices in %lld..%lld of its bytes that are not 0", c.min, c.max);
            else append(s, "a whole number in %lld..%lld", c.min, c.max);
            break;
        case StateSpell::TRUTH: s = "true or false"; break;
        case StateSpell::SLOT: append(s, "the row's slot, in %lld..%lld", c.min, c.max); break;
        case StateSpell::BITS:
            if (c.count == 1) s = "a float as its bits";
            else append(s, "%lld floats as bits", c.count);
            if (c.ranged) {
                char range[64];
                // A single float continues as ", in low..high" and several as ", each in
                // low..high", since the limits hold for each float separately.
                std::snprintf(range, sizeof range, "%s in %g..%g", c.count > 1 ? ", each" : ",",
                              static_cast<double>(c.low), static_cast<double>(c.high));
                s += range;
            }
            break;
        case StateSpell::DECIMAL:
            // The count is in floats, so 3 is one Vec3 and 24 is described as 24 / 3 = 8 of them.
            if (c.count == 1) s = "a decimal float";
            else if (c.count == 3) s = "[x, y, z] decimal";
            else append(s, "%lld of [x, y, z] decimal", c.count / 3);
            break;
    }
    return s;
}

// The indent nests the columns under their key's own list item. A line gives the name, the
// spelling and then the member, such as World::camera.yaw.
void describe_columns(std::string& out, const StateField& f, const char* indent) {
    for (const StateColumn& c : f.columns) {
        out += indent;
        out += "- `";
        out += c.name;
        out += "`: ";
        out += spelling(c);
        if (c.at != nullptr) {
            out += " (`";
            out += record_name(f.record);
            out += "::";
            out += c.place;
            out += "`)";
        }
        out += '\n';
    }
}

}  // namespace

// The tests compare the document with this text, so a change of wording here or in the tables
// calls for splicing the document again.
std::string state_schema_describe() {
    std::string out;
    for (const StateField& f : FIELDS) {
        out += "- `";
        out += f.key;
        out += "`: ";
        out += f.what;
        std::string notes;
        // Each of these assignments replaces the one before it, so a key shows one note at most,
        // with the rule taking precedence over after. No key in FIELDS has two of them.
        if (!f.read) notes = "written, not read";
        if (f.after != nullptr) notes = std::string("after `") + f.after + "`";
        if (f.rule != nullptr) notes = std::string("refused unless ") + f.rule;
        if (!notes.empty()) out += " (" + notes + ")";
        switch (f.shape) {
            case StateShape::VALUE:
            case StateShape::KEY_SET: {
                // Only the first column is described, so a VALUE or KEY_SET field must have
                // exactly one; the same goes for ROW_COUNT below.
                const StateColumn& c = f.columns[0];
                out += f.shape == StateShape::VALUE ? ", " : ": ";
                out += spelling(c) + " (`" + record_name(f.record) + "::" + c.place + "`)";
                break;
            }
            case StateShape::FORMAT: out += std::string(", the string \"") + STATE_FORMAT_NAME + "\""; break;
            case StateShape::VERSION: append(out, ", %lld", STATE_FORMAT_VERSION); break;
            case StateShape::ROW_COUNT: {
                const StateColumn& c = f.columns[0];
                out += ", " + spelling(c) + ", the number of rows of the keys after it (`" +
                       record_name(f.record) + "::" + c.place + "`)";
                break;
            }
            case StateShape::TUPLE: out += ", an array of:"; break;
            case StateShape::OBJECT: out += ", an object of:"; break;
            case StateShape::ROWS:
                out += f.rows == StateRows::POOL ? ", slot 0 first" : ", their slots rising";
                out += f.row_objects ? ", one object each of:" : ", one array each of:";
                break;
        }
        out += '\n';
        // These three shapes end their line with "of:", and the list of columns completes it.
        if (f.shape == StateShape::TUPLE || f.shape == StateShape::OBJECT || f.shape == StateShape::ROWS)
            describe_columns(out, f, "  ");
    }
    // The blank line ends the list of keys, so that this sentence starts a paragraph of its own.
    out += "\nEvery key that is read is required. A state is refused, besides, when:\n";
    for (const WholeRule& rule : WHOLE_RULES) out += std::string("- ") + rule.reason + "\n";
    return out;
}

bool state_doc_splice(const std::string& doc, std::string* out) {
    const size_t begin = doc.find(STATE_DOC_BEGIN);
    // The search for the end marker starts at the begin marker, so an end marker standing earlier
    // in the document is passed over. If the begin marker is missing, end becomes npos as well,
    // and the single test below covers both cases.
    const size_t end = begin == std::string::npos ? begin : doc.find(STATE_DOC_END, begin);
    if (end == std::string::npos) return false;
    // Both markers are kept, the text before from including the first and the text from end
    // starting with the second, so splicing the result again gives the same document. The new text
    // is complete before it is assigned, so out may point at doc itself.
    const size_t from = begin + std::string(STATE_DOC_BEGIN).size();
    *out = doc.substr(0, from) + "\n" + state_schema_describe() + doc.substr(end);
    return true;
}
