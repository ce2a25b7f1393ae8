// Where the program's data files (terrain, box model, textures) are read from: a folder name
// with its trailing '/', "./data/" unless start-up chose another. Plain C strings: the folder is
// chosen once at start-up, before anything is loaded, and only read after.
#pragma once

#include <cstddef>

// The data folder beside the running program's executable ("<its folder>/data/"), and the
// folder of the executable itself in folder_out ("<its folder>/"). False when the system cannot
// tell (no /proc on Linux, the browser) or a name does not fit in size characters.
bool program_data_folder(char* data_out, char* folder_out, size_t size);

// The data folder in use, with its trailing '/'.
const char* data_folder();
// Makes folder (a trailing '/' is added when missing) the data folder; false, and nothing
// changes, when it does not fit in DATA_FOLDER_MAX characters.
inline constexpr size_t DATA_FOLDER_MAX = 1024;
bool data_folder_set(const char* folder);
// The data folder followed by name, in out (size characters); false when cut.
bool data_file(const char* name, char* out, size_t size);
