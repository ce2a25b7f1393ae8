// The table-driven option parser on a table of its own: each kind of value into each type of
// field, the refusals and their messages, repeats, the end word and rows a build lacks. (The
// program's own table is tested through parse_command_line in options_test.cpp.)
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/option_table.h"

namespace {

struct Record {
    bool flag = false;
    int64_t count = -1;
    bool count_given = false;
    uint64_t seed = 0;
    float real = 0.0f;
    float tolerance = 0.0f;
    const char* word = nullptr;
    int32_t digit = -1;
    uint32_t whole = 0;
};

constexpr uint32_t MISSING_HERE = 1;  // a tag: the row this build lacks

const OptionRow ROWS[] = {
    {.name = "--flag", .alias = "-f", .field = OPTION_FIELD(Record, flag)},
    {.name = "--count", .kind = OptionValue::NUMBER, .min = 1, .field = OPTION_FIELD(Record, count),
     .given = OPTION_FIELD(Record, count_given)},
    {.name = "--seed", .kind = OptionValue::NUMBER, .field = OPTION_FIELD(Record, seed)},
    {.name = "--tolerance", .kind = OptionValue::NUMBER, .field = OPTION_FIELD(Record, tolerance)},
    {.name = "--real", .kind = OptionValue::REAL, .min = 0, .max = 10, .needs = "a scale",
     .bad = "is not a number above 0 and up to 10", .field = OPTION_FIELD(Record, real)},
    {.name = "--word", .kind = OptionValue::WORD, .needs = "a file name", .field = OPTION_FIELD(Record, word)},
    {.name = "--digit", .kind = OptionValue::DIGIT, .min = 0, .max = 2, .needs = "0, 1 or 2",
     .bad = "is not 0, 1 or 2", .field = OPTION_FIELD(Record, digit)},
    {.name = "--whole", .kind = OptionValue::WHOLE, .min = 16, .max = 4294967295.0, .needs = "a width",
     .bad = "is not a whole number from 16 to 4294967295", .field = OPTION_FIELD(Record, whole)},
    {.name = "--lacking", .kind = OptionValue::WORD, .field = OPTION_FIELD(Record, word), .tags = MISSING_HERE},
};

bool available(const OptionRow& row) { return (row.tags & MISSING_HERE) == 0; }

struct Parsed {
    int next;
    Record record;
    std::string error;
};

Parsed parse(std::vector<const char*> args, bool once = true, const char* end = nullptr) {
    args.insert(args.begin(), "program");
    const OptionTable table = {ROWS, std::size(ROWS), once, end, available, "not in this build"};
    Parsed p{};
    char error[128];
    p.next = parse_options(table, static_cast<int>(args.size()), args.data(), &p.record, error, sizeof error);
    p.error = error;
    return p;
}

TEST(OptionTableTest, EachKindOfValueGoesToItsField) {
    const Parsed p = parse({"-f", "--count", "0x10", "--seed", "1.75", "--tolerance", "1e-3", "--real", "2.5",
                            "--word", "-x.txt", "--digit", "2", "--whole", "4294967295"});
    ASSERT_EQ(p.next, 16) << p.error;  // argc: every word read
    EXPECT_TRUE(p.record.flag);
    EXPECT_EQ(p.record.count, 16);  // strtod's hexadecimal
    EXPECT_TRUE(p.record.count_given);
    EXPECT_EQ(p.record.seed, 1u);  // cut to the whole part
    EXPECT_EQ(p.record.tolerance, 0.001f);
    EXPECT_EQ(p.record.real, 2.5f);
    EXPECT_STREQ(p.record.word, "-x.txt");  // one dash is a word, not an option
    EXPECT_EQ(p.record.digit, 2);
    EXPECT_EQ(p.record.whole, 4294967295u);

    const Parsed none = parse({});
    EXPECT_EQ(none.next, 1);
    EXPECT_FALSE(none.record.count_given);
    EXPECT_EQ(none.record.count, -1);  // what the record held
}

TEST(OptionTableTest, BadArgumentsAreRefusedNamingTheWord) {
    struct {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--nope"}, "unknown argument '--nope'"},
        {{"--flag", "stray"}, "unknown argument 'stray'"},
        {{"--real"}, "--real needs a scale"},
        {{"--real", "--flag"}, "--real needs a scale"},
        {{"--real", ""}, "--real needs a scale"},
        {{"--count"}, "--count needs a value"},
        {{"--real", "0"}, "--real: '0' is not a number above 0 and up to 10"},
        {{"--real", "10.5"}, "--real: '10.5' is not"},
        {{"--real", "inf"}, "--real: 'inf' is not"},
        {{"--real", "2x"}, "--real: '2x' is not"},
        {{"--digit", "3"}, "--digit: '3' is not 0, 1 or 2"},
        {{"--digit", "01"}, "--digit: '01' is not"},
        {{"--digit", "-1"}, "--digit: '-1' is not"},
        {{"--whole", "15"}, "--whole: '15' is not a whole number from 16"},
        {{"--whole", "4294967296"}, "--whole: '4294967296' is not"},
        {{"--whole", "+20"}, "--whole: '+20' is not"},
        {{"--whole", "0x20"}, "--whole: '0x20' is not"},
        {{"--count", "0.5"}, "--count: '0.5'"},  // below its least
        {{"--seed", "-1"}, "--seed: '-1'"},      // a number is never negative
        {{"--seed", "12x"}, "--seed: '12x'"},
        {{"--lacking", "a"}, "--lacking: not in this build"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string("[") + a + "]";
        SCOPED_TRACE(shown);
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.next, -1);
        EXPECT_EQ(p.error.rfind(c.message, 0), 0u) << p.error;
    }
}

// A value option given twice is refused in a table that says so; otherwise the last counts.
// Switches may be repeated in either.
TEST(OptionTableTest, RepeatsAreRefusedOrTheLastCounts) {
    const std::vector<const char*> args = {"-f", "--flag", "--count", "3", "--count", "5"};
    const Parsed once = parse(args, true);
    EXPECT_EQ(once.next, -1);
    EXPECT_EQ(once.error, "--count is given twice");
    const Parsed last = parse(args, false);
    EXPECT_EQ(last.next, 7) << last.error;
    EXPECT_EQ(last.record.count, 5);
    EXPECT_EQ(parse({"-f", "--flag"}, true).next, 3);
}

// With an end word the options stop there, it must be given, and what follows is the caller's.
TEST(OptionTableTest, TheEndWordEndsTheOptions) {
    const Parsed p = parse({"--count", "2", "--", "--count", "9", "extra"}, false, "--");
    EXPECT_EQ(p.next, 4) << p.error;
    EXPECT_EQ(p.record.count, 2);
    EXPECT_EQ(parse({"--"}, false, "--").next, 2);
    EXPECT_EQ(parse({"--count", "2"}, false, "--").next, -1);
    EXPECT_EQ(parse({"--count", "--"}, false, "--").next, -1);  // no value before it
    EXPECT_EQ(parse({"--"}, true, nullptr).error, "unknown argument '--'");
}

}  // namespace
