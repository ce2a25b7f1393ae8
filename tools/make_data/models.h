// The box model and the list of every file the data folder holds.
#pragma once

#include <string>
#include <vector>

#include "tools/make_data/gen_mesh.h"

namespace make_data {

// The box as the program draws it (scaled by 0.6 about its origin): +Z its length, +Y its
// height, X its width, so 1.0 / 0.6 by 0.5 / 0.6 by 1.2 / 0.6 here. Each face shows the whole
// crate picture upright, wound so that (c1 - c0) x (c2 - c1) points out of the box.
GenMesh build_box_mesh();

struct DataFile {
    std::string name;   // file name inside the data folder
    std::string bytes;
};

// Every file of the data folder, in a fixed order, built in memory.
std::vector<DataFile> make_all_data();

// Writes make_all_data() into dir (which must exist). 1, or 0 with "<path>: <reason>" in error.
int write_data_files(const std::string& dir, std::string* error);

}  // namespace make_data
