// Putting a finished file in place of another in one step, so that a reader of path sees either
// the earlier file or the whole new one, never a part.
#pragma once

// Renames from over to (replacing a file there). 1, or 0 with errno's cause left for strerror
// (from is then still in place).
int replace_file(const char* from, const char* to);
