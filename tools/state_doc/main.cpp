// Rewrites the list of the state file's keys in a Markdown file (docs/state-file.md) from the
// state schema's table, between its two markers; the rest of the file is kept. The tests fail
// while the file and the table differ.
//   state_doc FILE.md
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/state_schema.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: state_doc FILE.md\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "state_doc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string doc;
    if (!state_doc_splice(text.str(), &doc)) {
        std::fprintf(stderr, "state_doc: %s lacks the markers %s and %s\n", argv[1], STATE_DOC_BEGIN,
                     STATE_DOC_END);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << doc;
    if (!out) {
        std::fprintf(stderr, "state_doc: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
