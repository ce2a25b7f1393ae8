// libFuzzer target: the .x loader on arbitrary bytes. Besides the sanitizers' findings, a
// loaded mesh that breaks its own invariants, or a refusal without a one-line message, aborts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mesh/mesh.h"

namespace {

// Aborts rather than using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// saves the input as a crash.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    Mesh* mesh = mesh_load_x_memory(data, size, "fuzz.x", &error);
    if (!mesh) {
        // rfind from position 0 can match only at the very start. The prefix is 8 characters, so a
        // size of 9 or more means some text follows it.
        check(error.rfind("fuzz.x: ", 0) == 0 && error.size() > 8, "refusal names the file and a problem");
        check(error.find('\n') == std::string::npos, "refusal is one line");
        return 0;
    }
    const size_t triangles = mesh->face_material.size();
    check(!mesh->indices.empty() && mesh->indices.size() == 3 * triangles, "three indices per triangle");
    // With the index check below, the highest index possible is 65534, so 0xffff never names a
    // vertex.
    check(mesh->vertices.size() <= 65535, "16-bit indices");
    for (uint16_t i : mesh->indices) check(i < mesh->vertices.size(), "index within the vertices");
    check(!mesh->materials.empty(), "at least one material");
    for (uint32_t m : mesh->face_material) check(m < mesh->materials.size(), "material within the list");
    check(mesh->subset_size.size() == mesh->materials.size(), "one subset per material");
    // Summed in size_t, which on 64-bit hosts keeps large 32-bit sizes from wrapping round to the
    // right total.
    size_t in_subsets = 0;
    for (uint32_t s : mesh->subset_size) in_subsets += s;
    check(in_subsets == triangles && mesh->subset_triangles.size() == triangles, "subsets cover every triangle");
    mesh_release(mesh);
    check(mesh == nullptr, "release empties the reference");
    return 0;
}
