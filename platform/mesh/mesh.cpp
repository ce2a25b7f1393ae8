#include "platform/mesh/mesh.h"

#include <cstdio>

void (*mesh_gpu_release_hook)(Mesh& mesh) = nullptr;

Mesh* mesh_load_x(const char* path, std::string* error_out) {
    std::string msg = std::string(path) + ": the .x loader is not built yet";
    std::fprintf(stderr, "%s\n", msg.c_str());
    if (error_out) *error_out = msg;
    return nullptr;
}

Mesh* mesh_load_x_memory(const uint8_t*, size_t, const char* name, std::string* error_out) {
    return mesh_load_x(name, error_out);
}

void mesh_build_subsets(Mesh&) {}

void mesh_release(Mesh*& mesh) {
    if (!mesh) return;
    if (mesh_gpu_release_hook) mesh_gpu_release_hook(*mesh);
    delete mesh;
    mesh = nullptr;
}
