// The program's output files (--state, --record, --screenshot, --video, the snapshots): each is
// written under a temporary name beside its path (NAME.tmp.EXT for NAME.EXT) and renamed over the path once it
// is complete, so that an interrupted run leaves no part of a file at the path and an earlier
// file there is replaced only by a whole new one.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    FILE* file = nullptr;
    std::string path;
    std::string temporary;
    const char* what = "";  // "the state file", for the messages
};

// The temporary name of path.
std::string output_temporary_name(const char* path);
// Whether path can be written: its temporary file is made and removed again. 1, or 0 with
// "PATH: cannot write WHAT: cause" on stderr. The path itself is not touched.
int output_path_check(const char* path, const char* what);
// Opens the temporary file for writing (binary). 1, or 0 with the cause on stderr.
int output_file_begin(OutputFile& out, const char* path, const char* what);
// Closes the temporary file and renames it over the path. 1, or 0 with the cause on stderr
// (the temporary file removed, the path untouched).
int output_file_commit(OutputFile& out);
// Closes and removes the temporary file; the path is untouched.
void output_file_discard(OutputFile& out);
// Renames a finished temporary file over path; 1, or 0 with the cause on stderr and the
// temporary removed.
int output_temporary_commit(const char* temporary, const char* path, const char* what);
