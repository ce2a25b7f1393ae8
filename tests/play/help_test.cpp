// The list of keys and mouse actions is the README's controls table, row for row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "play/help.h"

namespace {

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The rows of the first table under "## Controls": (input, effect), header and rule skipped.
std::vector<std::pair<std::string, std::string>> readme_controls(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    bool in_section = false;
    int table_line = 0;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (in_section) break;
            in_section = line == "## Controls";
            continue;
        }
        if (!in_section) continue;
        if (line.rfind("|", 0) != 0) {
            if (table_line > 0) break;
            continue;
        }
        if (++table_line <= 2) continue;
        // | input | effect |: backquoted names and escaped bars are not used in the table.
        const size_t middle = line.find('|', 1);
        const size_t end = line.rfind('|');
        if (middle == std::string::npos || end <= middle) continue;
        rows.push_back({trim(line.substr(1, middle - 1)), trim(line.substr(middle + 1, end - middle - 1))});
    }
    return rows;
}

TEST(HelpTest, ReadmeControlsTableIsTheHelpList) {
    const char* source = std::getenv("STAKOVIN_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which names the source folder";
    const auto rows = readme_controls(std::string(source) + "/README.md");
    std::ostringstream expected;
    expected << "| input | effect |\n|---|---|\n";
    for (const ControlHelp& c : control_help) expected << "| " << c.input << " | " << c.effect << " |\n";
    ASSERT_EQ(rows.size(), static_cast<size_t>(CONTROL_HELP_COUNT))
        << "the README's controls table should read:\n" << expected.str();
    for (int i = 0; i < CONTROL_HELP_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].first, control_help[i].input) << "the table should read:\n" << expected.str();
        EXPECT_EQ(rows[i].second, control_help[i].effect) << "the table should read:\n" << expected.str();
    }
}

}  // namespace
