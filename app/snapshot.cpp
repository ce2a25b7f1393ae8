/*
 * Finds numbered state files by trying to open each possible name, then hands the chosen one to
 * write_state_file, or to state_read_file and state_apply. Saving and loading both start from
 * snapshot_newest, so no number is remembered between calls. Loads share one scratch, and the
 * world changes only in the last step, once the parse has succeeded.
 */
#include "app/snapshot.h"

#include <cstdio>

#include "app/output_file.h"
#include "app/state_file.h"

namespace {

StateScratchPtr scratch;

bool exists(const char* name) {
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

int snapshot_prepare() {
    if (scratch == nullptr) scratch = state_scratch_create();
    return scratch != nullptr ? 1 : 0;
}

void snapshot_release() { scratch.reset(); }

StateScratch& snapshot_scratch() { return *scratch; }

void snapshot_name(int number, char* name, size_t size) {
    std::snprintf(name, size, "stakovin-%04d.json", number);
}

// The scan goes on past gaps: with files 1, 2 and 7 it answers 7, so the next save is number 8.
int snapshot_newest() {
    char name[32];
    int newest = 0;
    for (int number = 1; number <= SNAPSHOT_NUMBER_MAX; ++number) {
        snapshot_name(number, name, sizeof name);
        if (exists(name)) newest = number;
    }
    return newest;
}

int snapshot_save(const World& world, char* message, size_t size) {
    const int number = snapshot_newest() + 1;
    if (number > SNAPSHOT_NUMBER_MAX) {
        std::snprintf(message, size, "not saved: stakovin-%04d.json is the last number",
                      SNAPSHOT_NUMBER_MAX);
        return 0;
    }
    char name[32];
    snapshot_name(number, name, sizeof name);
    if (!write_state_file(world, name)) {
        std::snprintf(message, size, "%s: not saved (the cause is on the console)", name);
        return 0;
    }
    std::snprintf(message, size, "saved %s", name);
    return 1;
}

int snapshot_load_newest(World& world, char* message, size_t size) {
    const int number = snapshot_newest();
    if (number == 0) {
        std::snprintf(message, size, "no snapshot to load (F5 saves one)");
        return 0;
    }
    char name[32];
    snapshot_name(number, name, sizeof name);
    if (!snapshot_prepare()) {
        std::snprintf(message, size, "%s: no memory to read it", name);
        return 0;
    }
    if (!state_read_file(name, *scratch, message, size)) return 0;
    // The reason from state_apply does not name the file, so it goes to a local buffer and is
    // joined to the name in message.
    char reason[160];
    if (!state_apply(*scratch, world, reason, sizeof reason)) {
        std::snprintf(message, size, "%s: %s", name, reason);
        return 0;
    }
    std::snprintf(message, size, "loaded %s", name);
    return 1;
}
