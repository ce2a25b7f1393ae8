// The data folder: where the running program lies (the system's own answer), and the names of
// data files in the folder chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file/data_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(DataFolder, BesideTheProgramIsTheRunningExecutablesFolder) {
    char data[DATA_FOLDER_MAX], folder[DATA_FOLDER_MAX];
    ASSERT_TRUE(program_data_folder(data, folder, sizeof data));
    // This test program lies in its folder; the data folder is data/ in it.
    const fs::path self = fs::path(::testing::internal::GetArgvs()[0]);
    EXPECT_TRUE(fs::exists(fs::path(std::string(folder) + self.filename().string()))) << folder;
    EXPECT_TRUE(fs::path(folder).is_absolute()) << folder;
    EXPECT_EQ(std::string(data), std::string(folder) + "data/");
    // Too little room is refused, never cut.
    char small[4];
    EXPECT_FALSE(program_data_folder(small, nullptr, sizeof small));
}

TEST(DataFolder, FilesAreNamedInTheFolderInUse) {
    struct Case {
        const char* folder;
        const char* file;  // the name of "test_map0.x" in it
    };
    const Case cases[] = {
        {"/opt/stakovin/share", "/opt/stakovin/share/test_map0.x"},
        {"C:\\\\games\\\\data\\\\", "C:\\\\games\\\\data\\\\test_map0.x"},
        {"./data/", "./data/test_map0.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(data_folder_set(c.folder));
        char path[64];
        ASSERT_TRUE(data_file("test_map0.x", path, sizeof path));
        EXPECT_STREQ(path, c.file);
    }
    char tiny[8];
    EXPECT_FALSE(data_file("test_map0.x", tiny, sizeof tiny));
    EXPECT_FALSE(data_folder_set(std::string(DATA_FOLDER_MAX, 'a').c_str()));
    EXPECT_STREQ(data_folder(), "./data/");  // unchanged by a refused folder
}

}  // namespace
