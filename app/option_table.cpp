/*
 * Turns the words of a command line into fields of a caller's record, guided by a table.
 * parse_options walks the words once: find_row matches a word to its row, read_value checks and
 * converts the word after it, and store writes the result at the row's byte offset. A Value
 * carries the result between the last two, so reading knows nothing of field types and storing
 * nothing of limits. The first bad word ends the walk with a message.
 */
#include "app/option_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Decimal digits only (no sign, no spaces), at most max.
bool parse_count(const char* text, uint64_t max, uint64_t* out) {
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*c - '0');
        // Tested after each digit, so a long text stops here before it can wrap, provided max is
        // far below the 64-bit limit. With max 4096, "5000" reaches 500, then 5000, and is
        // refused.
        if (value > max) return false;
    }
    *out = value;
    return true;
}

// A value as read: a count (WHOLE, DIGIT) or a number (REAL, NUMBER), or the word.
struct Value {
    uint64_t count = 0;
    double number = 0.0;
    bool is_count = false;
    const char* word = nullptr;
};

// Fills the member of out that fits the row's kind and returns whether the text is acceptable. On
// false, out may already hold the refused value, so it must not be stored.
bool read_value(const OptionRow& row, const char* text, Value* out) {
    char* end = nullptr;
    switch (row.kind) {
    case OptionValue::NONE:
        return true;
    case OptionValue::WHOLE:
        out->is_count = true;
        return parse_count(text, static_cast<uint64_t>(row.max), &out->count) &&
               static_cast<double>(out->count) >= row.min;
    case OptionValue::DIGIT:
        out->is_count = true;
        // A character below '0' wraps to a huge count here; the digit test in the next statement
        // refuses it.
        out->count = static_cast<uint64_t>(text[0] - '0');
        return text[0] >= '0' && text[0] <= '9' && text[1] == '\0' && static_cast<double>(out->count) >= row.min &&
               static_cast<double>(out->count) <= row.max;
    case OptionValue::REAL: {
        const float value = std::strtof(text, &end);
        out->number = value;
        // The end tests refuse a text with no number or with something after it ("8x"). Overflow
        // gives an infinity, which isfinite refuses. The lower bound is strict: with min 0, "0" is
        // refused.
        return end != text && *end == '\0' && std::isfinite(value) && value > row.min && value <= row.max;
    }
    case OptionValue::NUMBER: {
        const double value = std::strtod(text, &end);
        out->number = value;
        if (end == text || *end != '\0' || value < 0.0) return false;
        return row.min <= 0.0 || value >= row.min;
    }
    case OptionValue::WORD:
        out->word = text;
        return true;
    }
    return false;
}

template <typename T>
void put(void* record, size_t offset, T value) {
    // Copies exactly sizeof(T) bytes, so T must be the field's own type; the casts in store see to
    // that.
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// The field's type picks the cast and is_count the member to read. The casts check no range, so a
// row's max must fit its field, as INT32_MAX does for an INT32.
void store(const OptionTarget& field, const Value& v, void* record) {
    switch (field.type) {
    case OptionField::NONE:
        break;
    case OptionField::BOOL:
        put(record, field.offset, true);
        break;
    case OptionField::INT32:
        put(record, field.offset, v.is_count ? static_cast<int32_t>(v.count) : static_cast<int32_t>(v.number));
        break;
    case OptionField::UINT32:
        put(record, field.offset, v.is_count ? static_cast<uint32_t>(v.count) : static_cast<uint32_t>(v.number));
        break;
    case OptionField::INT64:
        put(record, field.offset, v.is_count ? static_cast<int64_t>(v.count) : static_cast<int64_t>(v.number));
        break;
    case OptionField::UINT64:
        put(record, field.offset, v.is_count ? v.count : static_cast<uint64_t>(v.number));
        break;
    case OptionField::FLOAT:
        put(record, field.offset, v.is_count ? static_cast<float>(v.count) : static_cast<float>(v.number));
        break;
    case OptionField::TEXT:
        // Only the pointer is stored: the argv strings must outlive the record.
        put(record, field.offset, v.word);
        break;
    }
}

const OptionRow* find_row(const OptionTable& table, const char* word) {
    for (size_t i = 0; i < table.count; ++i) {
        const OptionRow& row = table.rows[i];
        if (std::strcmp(word, row.name) == 0 || (row.alias != nullptr && std::strcmp(word, row.alias) == 0))
            return &row;
    }
    return nullptr;
}

}  // namespace

int parse_options(const OptionTable& table, int argc, const char* const* argv, void* record, char* error,
                  size_t error_size) {
    if (error_size > 0) error[0] = '\0';
    // Each row needs a bit of its own in seen, which has 64.
    if (table.count > 64) {
        std::snprintf(error, error_size, "a table of %zu options; it may have 64", table.count);
        return -1;
    }
    uint64_t seen = 0;  // bit i: row i was given
    for (int at = 1; at < argc; ++at) {
        const char* const word = argv[at];
        if (table.end != nullptr && std::strcmp(word, table.end) == 0) return at + 1;
        const OptionRow* const row = find_row(table, word);
        if (row == nullptr) {
            std::snprintf(error, error_size, "unknown argument '%s'", word);
            return -1;
        }
        // Comes before the value is looked at, so an option this build lacks is refused for that
        // reason even when its value is missing.
        if (table.available != nullptr && !table.available(*row)) {
            std::snprintf(error, error_size, "%s: %s", word, table.unavailable);
            return -1;
        }
        // The bit follows the row's index, so a name and its alias count as the same option.
        const uint64_t bit = uint64_t{1} << static_cast<size_t>(row - table.rows);
        const char* text = nullptr;
        if (row->kind != OptionValue::NONE) {
            // Only a leading "--" marks a missing value; "-5" goes on to read_value, which judges
            // it by the row's kind.
            if (at + 1 >= argc || argv[at + 1][0] == '\0' || std::strncmp(argv[at + 1], "--", 2) == 0) {
                std::snprintf(error, error_size, "%s needs %s", word, row->needs != nullptr ? row->needs : "a value");
                return -1;
            }
            text = argv[++at];
            // Switches are not checked: giving one twice just sets true again.
            if (table.once && (seen & bit) != 0) {
                std::snprintf(error, error_size, "%s is given twice", row->name);
                return -1;
            }
        }
        Value value;
        // For a switch text is still null; read_value accepts that kind without touching it.
        if (!read_value(*row, text, &value)) {
            std::snprintf(error, error_size, "%s: '%s' %s", row->name, text,
                          row->bad != nullptr ? row->bad : "is not a value it takes");
            return -1;
        }
        seen |= bit;
        // Options before a bad word have already been stored, so after -1 the record is partly
        // filled.
        store(row->field, value, record);
        store(row->given, value, record);
    }
    if (table.end != nullptr) {
        std::snprintf(error, error_size, "no %s after the options", table.end);
        return -1;
    }
    return argc;
}
