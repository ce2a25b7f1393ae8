// A command line read from a table of options: each row names an option, how its value is
// read and which field of the caller's options record it sets. The program's command line
// (app/options.h) and the soak's own options (tools/soak) are read by it.
//
// Writer: parse_options writes the record it is handed, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// How an option's value is read.
enum class OptionValue : uint8_t {
    NONE,    // a switch: its bool field is set
    WHOLE,   // decimal digits only (no sign, no spaces), from min to max
    DIGIT,   // one decimal digit from min to max ("01" is not one)
    REAL,    // a finite number as strtof reads it whole, above min and at most max
    NUMBER,  // a number as strtod reads it whole (hex, exponents), not negative, at least min
    WORD,    // the word itself, kept as it is (a file name)
};

// The type of the field a value goes to.
enum class OptionField : uint8_t { NONE, BOOL, INT32, UINT32, INT64, UINT64, FLOAT, TEXT };

template <typename T>
constexpr OptionField option_field_type() {
    if constexpr (std::is_same_v<T, bool>) return OptionField::BOOL;
    else if constexpr (std::is_same_v<T, int32_t>) return OptionField::INT32;
    else if constexpr (std::is_same_v<T, uint32_t>) return OptionField::UINT32;
    else if constexpr (std::is_same_v<T, int64_t>) return OptionField::INT64;
    else if constexpr (std::is_same_v<T, uint64_t>) return OptionField::UINT64;
    else if constexpr (std::is_same_v<T, float>) return OptionField::FLOAT;
    else if constexpr (std::is_same_v<T, const char*>) return OptionField::TEXT;
    else static_assert(sizeof(T) == 0, "an option cannot set a field of this type");
}

// A field of an options record: its type and its place.
struct OptionTarget {
    OptionField type = OptionField::NONE;
    size_t offset = 0;
};
#define OPTION_FIELD(Record, member) \
    (OptionTarget{option_field_type<decltype(Record::member)>(), offsetof(Record, member)})

struct OptionRow {
    const char* name;             // as typed: "--frames"
    const char* alias = nullptr;  // another spelling ("-h"), or nullptr
    const char* value = nullptr;  // the word after it as the help names it ("N"); nullptr: a switch
    const char* help = nullptr;   // its lines in the help; a '\n' starts another line
    OptionValue kind = OptionValue::NONE;
    double min = 0.0;             // the bounds of WHOLE, DIGIT, REAL (min excluded) and NUMBER
    double max = 0.0;
    const char* needs = nullptr;  // what is missing: "--frames needs a number of frames"
    const char* bad = nullptr;    // a bad value refused: "--frames: '12x' is not a whole number ..."
    OptionTarget field{};         // set by the option
    OptionTarget given{};         // a bool set too when it is given, or none
    uint32_t tags = 0;            // the table owner's own marks (the program's: video, second form)
};

struct OptionTable {
    const OptionRow* rows;
    size_t count;  // at most 64
    // A value option given twice is refused ("--frames is given twice"); otherwise the last counts.
    bool once;
    // A word that ends the options and must be given ("--"), or nullptr: they run to the end.
    const char* end;
    // Whether this build has the row (nullptr: every row); the others are refused with
    // "<option>: <unavailable>".
    bool (*available)(const OptionRow& row);
    const char* unavailable;
};

// Reads argv[1..] into record by the table: each word is an option of the table (by name or
// alias), those with a value followed by it (a word that is not empty and does not start with
// "--"). Returns the index of the first word after the options (argc, or the one after the
// table's end word), or -1 with a message naming the offending word in error (always
// terminated, cut to error_size).
int parse_options(const OptionTable& table, int argc, const char* const* argv, void* record, char* error,
                  size_t error_size);
