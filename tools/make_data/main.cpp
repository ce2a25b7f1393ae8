// make_data [DIR]: writes every file of the program's data folder into DIR (default ./data),
// the same bytes on every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/make_data/models.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || argv[1][0] == '\0'))) {
        std::fprintf(stderr, "usage: make_data [DIR]   (writes the data files into DIR, default ./data)\n");
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const std::string dir = argc == 2 ? argv[1] : "./data";
    std::string error;
    if (!make_data::write_data_files(dir, &error)) {
        std::fprintf(stderr, "make_data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
