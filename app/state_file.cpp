#include "app/state_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "app/output_file.h"
#include "physics/box.h"
#include "play/particles.h"
#include "play/world.h"

// Every key, column and limit below comes from the table of app/state_schema.cpp; this file
// spells them (write_state), reads them back through nlohmann/json's SAX parser into a world of
// the scratch's own (state_parse), and copies what was read into the running world
// (state_apply).

namespace {

// The places of the table are reached through the record; the writer only reads them.
void* place(const StateColumn& c, const void* record) { return c.at(const_cast<void*>(record)); }

long long get_whole(const void* p, StateStore store) {
    switch (store) {
        case StateStore::I8: return *static_cast<const int8_t*>(p);
        case StateStore::U8: return *static_cast<const uint8_t*>(p);
        case StateStore::I16: return *static_cast<const int16_t*>(p);
        case StateStore::U16: return *static_cast<const uint16_t*>(p);
        case StateStore::I32: return *static_cast<const int32_t*>(p);
        case StateStore::U32: return *static_cast<const uint32_t*>(p);
        case StateStore::U64: return static_cast<long long>(*static_cast<const uint64_t*>(p));
        case StateStore::BOOL: return *static_cast<const bool*>(p) ? 1 : 0;
        case StateStore::F32: break;
    }
    return 0;
}

// value lies within the store's range (the table's limits see to it).
void set_whole(void* p, StateStore store, long long value) {
    switch (store) {
        case StateStore::I8: *static_cast<int8_t*>(p) = static_cast<int8_t>(value); break;
        case StateStore::U8: *static_cast<uint8_t*>(p) = static_cast<uint8_t>(value); break;
        case StateStore::I16: *static_cast<int16_t*>(p) = static_cast<int16_t>(value); break;
        case StateStore::U16: *static_cast<uint16_t*>(p) = static_cast<uint16_t>(value); break;
        case StateStore::I32: *static_cast<int32_t*>(p) = static_cast<int32_t>(value); break;
        case StateStore::U32: *static_cast<uint32_t*>(p) = static_cast<uint32_t>(value); break;
        case StateStore::U64: *static_cast<uint64_t*>(p) = static_cast<uint64_t>(value); break;
        case StateStore::BOOL: *static_cast<bool*>(p) = value != 0; break;
        case StateStore::F32: break;
    }
}

size_t store_size(StateStore store) {
    switch (store) {
        case StateStore::I8:
        case StateStore::U8: return 1;
        case StateStore::I16:
        case StateStore::U16: return 2;
        case StateStore::I32:
        case StateStore::U32:
        case StateStore::F32: return 4;
        case StateStore::U64: return 8;
        case StateStore::BOOL: return sizeof(bool);
    }
    return 0;
}

// ---- Writing ---------------------------------------------------------------------------------

void put_float(FILE* to, float value) {
    if (std::isfinite(value))
        std::fprintf(to, "%.9g", static_cast<double>(value));
    else
        std::fputs("null", to);
}

void put_whole(FILE* to, const StateColumn& c, const void* record) {
    const void* p = place(c, record);
    if (c.store == StateStore::U64)
        std::fprintf(to, "%llu", static_cast<unsigned long long>(*static_cast<const uint64_t*>(p)));
    else
        std::fprintf(to, "%lld", get_whole(p, c.store));
}

// A DECIMAL column: a float, [x, y, z], or a list of [x, y, z].
void put_decimal(FILE* to, const StateColumn& c, const void* record) {
    const float* f = static_cast<const float*>(place(c, record));
    if (c.count == 1) {
        put_float(to, f[0]);
        return;
    }
    if (c.count > 3) std::fputc('[', to);
    for (int v = 0; v < c.count / 3; ++v) {
        if (v) std::fputs(", ", to);
        std::fputc('[', to);
        for (int k = 0; k < 3; ++k) {
            if (k) std::fputs(", ", to);
            put_float(to, f[3 * v + k]);
        }
        std::fputc(']', to);
    }
    if (c.count > 3) std::fputc(']', to);
}

// A column as one value of the summary's objects, or of a bare key.
void put_single(FILE* to, const StateColumn& c, const void* record, int32_t slot) {
    switch (c.spell) {
        case StateSpell::SLOT: std::fprintf(to, "%d", slot); break;
        case StateSpell::WHOLE: put_whole(to, c, record); break;
        case StateSpell::TRUTH: std::fputs(get_whole(place(c, record), c.store) ? "true" : "false", to); break;
        case StateSpell::DECIMAL: put_decimal(to, c, record); break;
        case StateSpell::BITS: break;  // only in arrays
    }
}

// The columns as one array: wholes as they are, every float of a BITS column as its bits.
void put_array(FILE* to, std::span<const StateColumn> columns, const void* record, int32_t slot) {
    std::fputc('[', to);
    bool first = true;
    for (const StateColumn& c : columns) {
        const int cells = c.spell == StateSpell::BITS ? c.count : 1;
        for (int k = 0; k < cells; ++k) {
            if (!first) std::fputs(", ", to);
            first = false;
            if (c.spell != StateSpell::BITS) {
                put_single(to, c, record, slot);
                continue;
            }
            uint32_t b = 0;
            std::memcpy(&b, static_cast<const float*>(place(c, record)) + k, sizeof b);
            std::fprintf(to, "\"%08x\"", static_cast<unsigned>(b));
        }
    }
    std::fputc(']', to);
}

void put_object(FILE* to, std::span<const StateColumn> columns, const void* record, int32_t slot) {
    std::fputc('{', to);
    for (size_t k = 0; k < columns.size(); ++k) {
        const StateColumn& c = columns[k];
        if (k) std::fputs(c.new_line ? ",\n     " : ", ", to);
        std::fprintf(to, "\"%s\": ", c.name);
        put_single(to, c, record, slot);
    }
    std::fputc('}', to);
}

void put_field(FILE* to, const StateField& f, const World& world) {
    switch (f.shape) {
        case StateShape::VALUE: put_single(to, f.columns[0], &world, 0); break;
        case StateShape::FORMAT: std::fprintf(to, "\"%s\"", STATE_FORMAT_NAME); break;
        case StateShape::VERSION: std::fprintf(to, "%d", STATE_FORMAT_VERSION); break;
        case StateShape::TUPLE: put_array(to, f.columns, &world, 0); break;
        case StateShape::OBJECT: put_object(to, f.columns, &world, 0); break;
        case StateShape::ROW_COUNT: std::fprintf(to, "%d", state_row_end(world, f.rows)); break;
        case StateShape::KEY_SET: {
            const StateColumn& c = f.columns[0];
            const uint8_t* bytes = static_cast<const uint8_t*>(place(c, &world));
            std::fputc('[', to);
            bool first = true;
            for (int i = 0; i < c.count; ++i) {
                if (bytes[i] == 0) continue;
                std::fprintf(to, first ? "%d" : ", %d", i);
                first = false;
            }
            std::fputc(']', to);
            break;
        }
        case StateShape::ROWS: {
            // One row a line; the list closes on a line of its own when it has any.
            World& rows_of = const_cast<World&>(world);
            std::fputc('[', to);
            bool any = false;
            const int32_t end = state_row_end(world, f.rows);
            for (int32_t slot = 0; slot < end; ++slot) {
                if (!state_row_live(world, f.rows, slot)) continue;
                std::fputs(any ? ",\n    " : "\n    ", to);
                any = true;
                const void* record = state_row_record(rows_of, f.rows, slot);
                if (f.row_objects) put_object(to, f.columns, record, slot);
                else put_array(to, f.columns, record, slot);
            }
            std::fputs(any ? "\n  ]" : "]", to);
            break;
        }
    }
}

}  // namespace

void write_state(const World& world, FILE* to) {
    std::fputs("{\n", to);
    bool first = true;
    for (const StateField& f : state_fields()) {
        std::fprintf(to, first ? "  \"%s\": " : ",\n  \"%s\": ", f.key);
        first = false;
        put_field(to, f, world);
    }
    std::fputs("\n}\n", to);
}

// The text goes to the temporary file that output_file_begin opened and reaches path only through
// the rename in output_file_commit, whose answer is the result. An earlier state at path therefore
// stays until the new one is finished.
int write_state_file(const World& world, const char* path) {
    OutputFile out;
    if (!output_file_begin(out, path, "the state file")) return 0;
    write_state(world, out.file);
    return output_file_commit(out);
}

// ---- Reading -------------------------------------------------------------------------------

namespace {

constexpr size_t READ_CHUNK = 65536;

}  // namespace

struct StateScratch {
    // What the file holds, in the shape of the world it goes into; its pool is the boxes below
    // (never released as a world's: nothing of it is on the heap but this scratch).
    World world;
    Box boxes[BOX_POOL_MAX];
    char chunk[READ_CHUNK];  // a file's text as it is read
};

// Defined here because the delete needs the complete type, while other files see StateScratch only
// as a forward declaration.
void StateScratchDelete::operator()(StateScratch* scratch) const { delete scratch; }

StateScratchPtr state_scratch_create() {
    StateScratchPtr scratch(new (std::nothrow) StateScratch());
    if (scratch != nullptr) scratch->world.pool.boxes = scratch->boxes;
    return scratch;
}

int32_t state_pool_size(const StateScratch& state) { return state.world.pool.count; }

namespace {

// The text, from memory or read from a file in chunks into the scratch. The lines are counted
// only when a message needs one: those of the chunks before the current one as each is left.
struct Source {
    const char* at = nullptr;     // the next byte
    const char* end = nullptr;
    const char* begin = nullptr;  // the text, or the current chunk
    FILE* file = nullptr;
    char* chunk = nullptr;
    bool read_failed = false;
    size_t before = 0;            // the bytes of the chunks before the current one
    int first_line = 1;           // the line of the current chunk's first byte
    char last_before = 0;         // the byte before the current chunk (0: none)

    // Makes a byte available at `at`; false at the end.
    bool refill() {
        if (file == nullptr) return false;
        // The chunk left behind is counted before the next one takes its place.
        if (end != begin) {
            first_line += static_cast<int>(std::count(begin, end, '\n'));
            before += static_cast<size_t>(end - begin);
            last_before = end[-1];
        }
        begin = at = end = chunk;
        const size_t got = std::fread(chunk, 1, READ_CHUNK, file);
        end = chunk + got;
        if (got == 0) {
            read_failed = std::ferror(file) != 0;
            file = nullptr;
            return false;
        }
        return true;
    }
    size_t taken() const { return before + static_cast<size_t>(at - begin); }
    // The line of the byte at offset (a newline ends its line): within the current chunk, or the
    // byte before it (the JSON reader looks one byte ahead of what it reports on); the end's
    // line past the last byte.
    int line_of(size_t offset) const {
        if (offset < before) return first_line - (last_before == '\n' ? 1 : 0);
        const size_t k = std::min(offset - before, static_cast<size_t>(end - begin));
        return first_line + static_cast<int>(std::count(begin, begin + k, '\n'));
    }
};

// The source as the JSON reader's input: an input iterator, compared only with the end.
struct SourceIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Source* src = nullptr;  // null: the end

    char operator*() const { return *src->at; }  // after a comparison found a byte
    SourceIterator& operator++() {
        ++src->at;
        return *this;
    }
    bool at_end() const { return src == nullptr || (src->at == src->end && !src->refill()); }
    bool operator==(const SourceIterator& other) const { return at_end() == other.at_end(); }
};

using Json = nlohmann::json;

// A scalar the JSON reader found.
struct Scalar {
    enum Kind { NEGATIVE, UNSIGNED, FLOAT, TEXT, TRUTH, NUL } kind;
    explicit Scalar(Kind k) : kind(k) {}
    long long negative = 0;
    unsigned long long unsigned_value = 0;
    const std::string* text = nullptr;  // TEXT, and FLOAT's spelling
    bool truth = false;
};

enum class Whole { OK, NOT_WHOLE, OUT_OF_RANGE };

Whole whole_within(const Scalar& v, long long min, long long max, long long* value) {
    switch (v.kind) {
        case Scalar::NEGATIVE:
            *value = v.negative;
            return v.negative >= min && v.negative <= max ? Whole::OK : Whole::OUT_OF_RANGE;
        case Scalar::UNSIGNED:
            *value = static_cast<long long>(v.unsigned_value);
            return max >= 0 && v.unsigned_value <= static_cast<unsigned long long>(max) && *value >= min
                       ? Whole::OK
                       : Whole::OUT_OF_RANGE;
        case Scalar::FLOAT: {
            // Digits alone that came as a float are a whole number past 64 bits.
            const std::string& s = *v.text;
            size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            return i == s.size() ? Whole::OUT_OF_RANGE : Whole::NOT_WHOLE;
        }
        default: return Whole::NOT_WHOLE;
    }
}

bool hex_bits(const Scalar& v, float* value) {
    if (v.kind != Scalar::TEXT || v.text->size() != 8) return false;
    uint32_t b = 0;
    for (char c : *v.text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        b = b << 4 | static_cast<uint32_t>(digit);
    }
    std::memcpy(value, &b, sizeof b);
    return true;
}

// A string of the file as a message quotes it: on one line, and short.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= 40) return out + "...";
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

constexpr int SKIP_DEPTH_MAX = 16;

// The messages are formatted by the C library's own vsnprintf (mingw-w64's when it is its).
#if defined(__MINGW_PRINTF_FORMAT)
#define STATE_PRINTF __MINGW_PRINTF_FORMAT
#else
#define STATE_PRINTF printf
#endif

// The SAX handler: the table's keys read into the scratch's world as the reader meets them.
// Every callback answers false once the state is refused, which ends the parse.
class Reader {
  public:
    Reader(Source& src, World& into, const char* name, char* error, size_t error_size)
        : src_(src), out_(into), name_(name), error_(error), error_size_(error_size) {
        if (error_size_ > 0) error_[0] = '\0';
    }

    bool null() { return scalar(Scalar(Scalar::NUL)); }
    bool boolean(bool value) {
        Scalar v{Scalar::TRUTH};
        v.truth = value;
        return scalar(v);
    }
    bool number_integer(Json::number_integer_t value) {
        Scalar v{Scalar::NEGATIVE};
        v.negative = value;
        return scalar(v);
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        Scalar v{Scalar::UNSIGNED};
        v.unsigned_value = value;
        return scalar(v);
    }
    bool number_float(Json::number_float_t, const Json::string_t& spelling) {
        Scalar v{Scalar::FLOAT};
        v.text = &spelling;
        return scalar(v);
    }
    bool string(Json::string_t& value) {
        Scalar v{Scalar::TEXT};
        v.text = &value;
        return scalar(v);
    }
    bool binary(Json::binary_t&) { return fail("expected JSON text"); }

    bool start_object(std::size_t) {
        if (depth_ == 0) {
            if (closed_) return fail("text after the end of the state");
            depth_ = 1;
            return true;
        }
        if (skipping()) return skip_in();
        return fail("%s: expected %s", path().c_str(), wanted());
    }
    bool key(Json::string_t& key) {
        if (skip_ > 0) return true;
        const std::span<const StateField> fields = state_fields();
        size_t k = 0;
        while (k < fields.size() && key != fields[k].key) ++k;
        if (k == fields.size()) return fail("unknown key '%s'", one_line(key).c_str());
        if (seen_[k]) return fail("'%s' is given twice", key.c_str());
        const StateField& f = fields[k];
        if (f.after != nullptr && !seen_key(f.after)) return fail("%s comes before %s", f.key, f.after);
        field_ = &f;
        field_index_ = k;
        level_ = 0;
        return true;
    }
    bool end_object() {
        if (skip_ > 0) return skip_out();
        // The state's own: what it lacks is named at its closing brace.
        depth_ = 0;
        const std::span<const StateField> fields = state_fields();
        for (size_t k = 0; k < fields.size(); ++k)
            if (fields[k].read && !seen_[k]) return fail("'%s' is missing", fields[k].key);
        if (const char* reason = state_check_whole(out_)) return fail("%s", reason);
        closed_ = true;
        return true;
    }

    bool start_array(std::size_t) {
        if (depth_ == 0) return fail(closed_ ? "text after the end of the state" : "expected '{' opening the state");
        if (skipping()) return skip_in();
        const StateField& f = *field_;
        if (level_ == 0 && (f.shape == StateShape::TUPLE || f.shape == StateShape::ROWS ||
                            f.shape == StateShape::KEY_SET)) {
            level_ = 1;
            begin_cells(&out_);
            row_ = 0;
            last_slot_ = -1;
            row_end_ = src_.taken();
            if (f.shape == StateShape::ROWS)
                for (int32_t slot = 0; slot < state_row_end(out_, f.rows); ++slot) state_row_free(out_, f.rows, slot);
            if (f.shape == StateShape::KEY_SET)
                std::memset(f.columns[0].at(&out_), 0, static_cast<size_t>(f.columns[0].count));
            return true;
        }
        if (level_ == 1 && f.shape == StateShape::ROWS) {
            if (f.rows == StateRows::POOL && row_ >= state_row_end(out_, f.rows)) {
                // Named where the last row ends, where the list should have closed.
                at_ = row_end_;
                return fail("%s: more box records than the pool of %d", f.key, state_row_end(out_, f.rows));
            }
            if (row_ >= state_row_end(out_, f.rows)) return fail("%s: too many rows", f.key);
            level_ = 2;
            begin_cells(nullptr);
            return true;
        }
        return fail("%s: expected %s", path().c_str(), wanted());
    }
    bool end_array() {
        if (skip_ > 0) return skip_out();
        const StateField& f = *field_;
        if (level_ == 2) {
            if (cells_short()) return fail("%s: too few values", path().c_str());
            if (f.check != nullptr)
                if (const char* reason = f.check(record_)) return fail("%s: %s", path().c_str(), reason);
            ++row_;
            row_end_ = src_.taken();
            level_ = 1;
            return true;
        }
        if (f.shape == StateShape::ROWS) {
            if (f.rows == StateRows::POOL && row_ < state_row_end(out_, f.rows))
                return fail("%s: too few values for a pool of %d", f.key, state_row_end(out_, f.rows));
            return field_done();
        }
        if (f.shape == StateShape::TUPLE && cells_short()) return fail("%s: too few values", path().c_str());
        return field_done();
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        at_ = position;  // the library counts the byte it stopped at
        if (closed_) return fail("text after the end of the state");
        if (src_.read_failed) return fail("the file could not be read to its end");
        return fail("%s", library_reason(e.what()).c_str());
    }

    bool failed() const { return failed_; }

  private:
    Source& src_;
    World& out_;
    const char* name_;
    char* error_;
    size_t error_size_;
    bool failed_ = false;
    bool closed_ = false;        // the state's object is whole
    int depth_ = 0;              // 1 inside the state's object
    size_t at_ = 0;              // one past the byte a refusal names, when not the last taken
    bool seen_[STATE_FIELDS_MAX] = {};
    const StateField* field_ = nullptr;  // the key whose value is read, null between keys
    size_t field_index_ = 0;
    int skip_ = 0;               // nesting inside a value read and dropped
    int level_ = 0;              // 1 inside the value's array, 2 inside a row's
    int32_t row_ = 0;            // rows read whole
    int32_t last_slot_ = -1;
    size_t row_end_ = 0;         // one past the last row's closing bracket
    // The cells of an array: the record they go to, the column and the value within it.
    void* record_ = nullptr;
    size_t column_ = 0;
    int element_ = 0;

    bool fail(const char* format, ...) __attribute__((format(STATE_PRINTF, 2, 3))) {
        if (failed_) return false;
        failed_ = true;
        char reason[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, sizeof reason, format, args);
        va_end(args);
        const size_t at = at_ > 0 ? at_ : src_.taken();
        std::snprintf(error_, error_size_, "%s:%d: %s", name_, src_.line_of(at > 0 ? at - 1 : 0), reason);
        return false;
    }

    // The library's own words without its position (the message names ours) and the bytes it
    // last read.
    static std::string library_reason(std::string what) {
        const size_t colon = what.find(": ", what.find("parse error"));
        if (colon != std::string::npos && what.compare(0, 1, "[") == 0) what.erase(0, colon + 2);
        const size_t read = what.find("; last read: '");
        if (read != std::string::npos) {
            const size_t expected = what.find("'; expected ", read);
            what.erase(read, expected != std::string::npos ? expected + 1 - read : std::string::npos);
        }
        return what;
    }

    bool seen_key(const char* key) const {
        const std::span<const StateField> fields = state_fields();
        for (size_t k = 0; k < fields.size(); ++k)
            if (std::strcmp(fields[k].key, key) == 0) return seen_[k];
        return false;
    }

    // A value of the summary, read as any JSON value and dropped.
    bool skipping() const { return skip_ > 0 || (field_ != nullptr && !field_->read && level_ == 0); }
    bool skip_in() {
        if (++skip_ > SKIP_DEPTH_MAX) return fail("nested too deeply");
        return true;
    }
    bool skip_out() {
        if (--skip_ == 0) return field_done();
        return true;
    }

    bool field_done() {
        const StateField& f = *field_;
        if (f.check != nullptr && f.shape != StateShape::ROWS)
            if (const char* reason = f.check(&out_)) return fail("%s: %s", f.key, reason);
        seen_[field_index_] = true;
        field_ = nullptr;
        return true;
    }

    // "box_records[3].centre", "grab.box", "frame".
    std::string path() const {
        if (field_ == nullptr) return "the state";
        std::string p = field_->key;
        if (level_ >= 2) p += "[" + std::to_string(row_) + "]";
        if (level_ >= 1 && field_->shape != StateShape::KEY_SET && column_ < field_->columns.size() &&
            (level_ >= 2 || field_->shape == StateShape::TUPLE)) {
            p += ".";
            p += field_->columns[column_].name;
        }
        return p;
    }

    // What the next value must be.
    const char* wanted() const {
        const StateField& f = *field_;
        if (level_ == 0) {
            switch (f.shape) {
                case StateShape::VALUE:
                    return f.columns[0].spell == StateSpell::TRUTH ? "true or false" : "a whole number";
                case StateShape::FORMAT: return "a string";
                case StateShape::VERSION:
                case StateShape::ROW_COUNT: return "a whole number";
                default: return "an array";
            }
        }
        if (level_ == 1 && f.shape == StateShape::ROWS) return "a row as an array";
        if (f.shape == StateShape::KEY_SET) return "a whole number";
        if (column_ >= f.columns.size()) return "']'";
        return f.columns[column_].spell == StateSpell::BITS ? "a float's bits as \"8 hex digits\""
                                                            : "a whole number";
    }

    void begin_cells(void* record) {
        record_ = record;
        column_ = 0;
        element_ = 0;
    }
    bool cells_short() const { return column_ < field_->columns.size(); }

    bool scalar(const Scalar& v) {
        if (depth_ == 0) return fail(closed_ ? "text after the end of the state" : "expected '{' opening the state");
        if (skip_ > 0) return true;
        const StateField& f = *field_;
        if (!f.read && level_ == 0) return field_done();
        switch (f.shape) {
            case StateShape::VALUE:
            case StateShape::ROW_COUNT:
                if (level_ != 0) break;
                begin_cells(&out_);
                return cell(v) && field_done();
            case StateShape::FORMAT:
                if (v.kind != Scalar::TEXT) break;
                if (*v.text != STATE_FORMAT_NAME) return fail("format '%s' is not a stakovin state", one_line(*v.text).c_str());
                return field_done();
            case StateShape::VERSION: {
                long long version = 0;
                const Whole w = whole_within(v, INT32_MIN, INT32_MAX, &version);
                if (w == Whole::NOT_WHOLE) break;
                // Version 1 drew the C library's random numbers and took its sines and arc
                // tangents, which differ from platform to platform: no run of it can be
                // continued bit for bit here.
                if (version == 1)
                    return fail("version 1 drew another generator's numbers and the C library's "
                                "angles; this program reads version %d only", STATE_FORMAT_VERSION);
                if (w != Whole::OK || version != STATE_FORMAT_VERSION)
                    return fail("version %s: this program reads version %d only",
                                w == Whole::OK ? std::to_string(version).c_str() : "past 32 bits",
                                STATE_FORMAT_VERSION);
                return field_done();
            }
            case StateShape::KEY_SET: {
                if (level_ != 1) break;
                const StateColumn& c = f.columns[0];
                long long index = 0;
                const Whole w = whole_within(v, c.min, c.max, &index);
                if (w != Whole::OK) return refuse_whole(w, (std::string(f.key) + " " + c.name).c_str());
                static_cast<uint8_t*>(c.at(&out_))[index] = f.mark;
                return true;
            }
            case StateShape::TUPLE:
            case StateShape::ROWS:
                if (level_ == (f.shape == StateShape::ROWS ? 2 : 1)) return cell(v);
                break;
            case StateShape::OBJECT: break;
        }
        return fail("%s: expected %s", path().c_str(), wanted());
    }

    bool refuse_whole(Whole w, const char* what) {
        return fail(w == Whole::OUT_OF_RANGE ? "%s: out of range" : "%s: expected a whole number", what);
    }

    // The next cell of the array (or the bare value) being read.
    bool cell(const Scalar& v) {
        const StateField& f = *field_;
        if (column_ >= f.columns.size()) return fail("%s: too many values", path().c_str());
        const StateColumn& c = f.columns[column_];
        switch (c.spell) {
            case StateSpell::SLOT: {
                long long slot = 0;
                const Whole w = whole_within(v, c.min, c.max, &slot);
                if (w != Whole::OK) return refuse_whole(w, path().c_str());
                if (f.rows == StateRows::POOL && slot != row_)
                    return fail("%s[%d]: slot %d expected, not %lld", f.key, row_, row_, slot);
                if (f.rows == StateRows::LIVE_PARTICLES && slot <= last_slot_)
                    return fail("%s[%d]: slot %lld after %d: the slots must rise", f.key, row_, slot, last_slot_);
                last_slot_ = static_cast<int32_t>(slot);
                record_ = state_row_record(out_, f.rows, last_slot_);
                break;
            }
            case StateSpell::WHOLE:
            case StateSpell::TRUTH: {
                long long value = 0;
                if (c.spell == StateSpell::TRUTH) {
                    if (v.kind != Scalar::TRUTH) return fail("%s: expected true or false", path().c_str());
                    value = v.truth ? 1 : 0;
                } else {
                    const Whole w = whole_within(v, c.min, c.max, &value);
                    if (w != Whole::OK) return refuse_whole(w, path().c_str());
                }
                set_whole(c.at(record_), c.store, value);
                break;
            }
            case StateSpell::BITS: {
                float value = 0.0f;
                if (!hex_bits(v, &value))
                    return fail("%s: expected a float's bits as \"8 hex digits\"", path().c_str());
                // NaN fails both comparisons.
                if (c.ranged && !(value >= c.low && value <= c.high))
                    return fail("%s: outside %g..%g", path().c_str(), static_cast<double>(c.low),
                                static_cast<double>(c.high));
                static_cast<float*>(c.at(record_))[element_] = value;
                if (++element_ < c.count) return true;
                break;
            }
            case StateSpell::DECIMAL: return fail("%s: not read", path().c_str());
        }
        ++column_;
        element_ = 0;
        return true;
    }
};

int parse(Source& src, const char* name, StateScratch& into, char* error, size_t error_size) {
    World& state = into.world;
    state.pool.boxes = into.boxes;
    state.pool.count = 0;
    Reader reader(src, state, name, error, error_size);
    bool ok = false;
#if defined(__cpp_exceptions)
    try {
        ok = Json::sax_parse(SourceIterator{&src}, SourceIterator{}, &reader);
    } catch (const std::bad_alloc&) {
        std::snprintf(error, error_size, "%s: no memory to read the state", name);
        ok = false;
    }
#else
    ok = Json::sax_parse(SourceIterator{&src}, SourceIterator{}, &reader);
#endif
    if (ok && reader.failed()) ok = false;
    if (!ok) state.pool.count = 0;
    return ok ? 1 : 0;
}

}  // namespace

int state_parse(const char* text, size_t length, const char* name, StateScratch& into,
                char* error, size_t error_size) {
    Source src;
    src.begin = src.at = text;
    src.end = text + length;
    return parse(src, name, into, error, error_size);
}

int state_read_file(const char* path, StateScratch& into, char* error, size_t error_size) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::snprintf(error, error_size, "%s: cannot read the state file: %s", path,
                      std::strerror(errno));
        into.world.pool.count = 0;
        return 0;
    }
    Source src;
    src.file = file;
    src.chunk = into.chunk;
    const int ok = parse(src, path, into, error, error_size);
    std::fclose(file);
    return ok;
}

namespace {

void copy_columns(std::span<const StateColumn> columns, const void* from, void* to) {
    for (const StateColumn& c : columns)
        if (c.at != nullptr)
            std::memcpy(c.at(to), place(c, from), store_size(c.store) * static_cast<size_t>(c.count));
}

}  // namespace

int state_apply(const StateScratch& scratch, World& world, char* error, size_t error_size) {
    const World& state = scratch.world;
    if (world.pool.boxes == nullptr || world.pool.count != state.pool.count) {
        std::snprintf(error, error_size,
                      "the state is for a pool of %d boxes, this run has %d (--boxes)",
                      state.pool.count, world.pool.boxes != nullptr ? world.pool.count : 0);
        return 0;
    }
    World& from = const_cast<World&>(state);  // read only, through the table's places
    for (const StateField& f : state_fields()) {
        if (!f.copied) continue;
        if (f.shape != StateShape::ROWS) {
            copy_columns(f.columns, &state, &world);
            continue;
        }
        const int32_t end = state_row_end(world, f.rows);
        for (int32_t slot = 0; slot < end; ++slot) {
            if (state_row_live(state, f.rows, slot))
                copy_columns(f.columns, state_row_record(from, f.rows, slot), state_row_record(world, f.rows, slot));
            else
                state_row_free(world, f.rows, slot);
        }
    }
    // Derived from what was copied.
    world.particles.end_maybe_live = particles_live_end(world.particles);
    return 1;
}
