/*
 * Builds the text of a .x file in one string, with small helpers that append numbers, separators
 * and face lists. write_x_text puts down the header, a frame with an identity matrix, then the
 * mesh: positions, faces, normals, texture coordinates and materials. The per-vertex lists run in
 * the same order and with the same count, so one set of indices serves them. file_value sends a
 * number through the same six decimals to give what a reader will get.
 */
#include "tools/make_data/gen_mesh.h"

#include <cstdio>
#include <cstdlib>

namespace make_data {

namespace {

// Six decimals, and never "-0.000000": a negative zero would read back the same but differ
// from the positive one in the text for no reason.
void put_float(std::string& out, float v) {
    // The largest float fills this exactly: sign, 39 digits, point, six decimals and the
    // terminator make 48.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(v));
    // Catches small negatives as well: -0.0000003 prints as "-0.000000", reads back as zero and is
    // printed again without the sign.
    if (std::strtof(buf, nullptr) == 0.0f) std::snprintf(buf, sizeof buf, "%.6f", 0.0);
    out += buf;
}

void put_uint(std::string& out, uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u", v);
    out += buf;
}

// "a;b;c;" then the list separator: "," between elements, ";" after the last.
void put_list_end(std::string& out, size_t i, size_t n) { out += (i + 1 < n) ? ",\n" : ";\n"; }

void put_faces(std::string& out, const GenMesh& mesh, const char* indent) {
    const size_t faces = mesh.indices.size() / 3;
    out += indent;
    put_uint(out, static_cast<uint32_t>(faces));
    out += ";\n";
    for (size_t f = 0; f < faces; f++) {
        out += indent;
        out += "3;";
        put_uint(out, mesh.indices[3 * f]);
        out += ',';
        put_uint(out, mesh.indices[3 * f + 1]);
        out += ',';
        put_uint(out, mesh.indices[3 * f + 2]);
        out += ';';
        // A face line so ends as in "3;0,1,2;," and the last one as in "3;0,1,2;;".
        put_list_end(out, f, faces);
    }
}

}  // namespace

// 0.12345678 goes out as "0.123457" and comes back as the nearest float to that.
float file_value(float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(v));
    return std::strtof(buf, nullptr);
}

std::string write_x_text(const GenMesh& mesh, const char* frame_name) {
    std::string out;
    // An estimate to save regrowth; the string still grows past it when needed.
    out.reserve(64 + mesh.vertices.size() * 96 + mesh.indices.size() * 12);
    out += "xof 0303txt 0032\n";
    out += "// Written by tools/make_data; regenerate rather than edit.\n\n";
    out += "Frame ";
    out += frame_name;
    out += " {\n FrameTransformMatrix {\n";
    out += "  1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
           "0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000;;\n }\n\n";

    const size_t n = mesh.vertices.size();
    out += " Mesh " + mesh.name + " {\n  ";
    put_uint(out, static_cast<uint32_t>(n));
    out += ";\n";
    for (size_t i = 0; i < n; i++) {
        const GenVertex& v = mesh.vertices[i];
        out += "  ";
        put_float(out, v.x);
        out += ';';
        put_float(out, v.y);
        out += ';';
        put_float(out, v.z);
        out += ';';
        put_list_end(out, i, n);
    }
    put_faces(out, mesh, "  ");

    out += "\n  MeshNormals {\n   ";
    put_uint(out, static_cast<uint32_t>(n));
    out += ";\n";
    for (size_t i = 0; i < n; i++) {
        const GenVertex& v = mesh.vertices[i];
        out += "   ";
        put_float(out, v.nx);
        out += ';';
        put_float(out, v.ny);
        out += ';';
        put_float(out, v.nz);
        out += ';';
        put_list_end(out, i, n);
    }
    // Normal i belongs to vertex i, so the mesh's own indices are repeated as the normal indices.
    put_faces(out, mesh, "   ");
    out += "  }\n";

    out += "\n  MeshTextureCoords {\n   ";
    put_uint(out, static_cast<uint32_t>(n));
    out += ";\n";
    for (size_t i = 0; i < n; i++) {
        const GenVertex& v = mesh.vertices[i];
        out += "   ";
        put_float(out, v.u);
        out += ';';
        put_float(out, v.v);
        out += ';';
        put_list_end(out, i, n);
    }
    out += "  }\n";

    // Counted from face_material, so it must hold one entry per triangle to agree with the face
    // lists: 36 indices need 12 entries.
    const size_t faces = mesh.face_material.size();
    out += "\n  MeshMaterialList {\n   ";
    put_uint(out, static_cast<uint32_t>(mesh.materials.size()));
    out += ";\n   ";
    put_uint(out, static_cast<uint32_t>(faces));
    out += ";\n";
    for (size_t f = 0; f < faces; f++) {
        out += "   ";
        put_uint(out, mesh.face_material[f]);
        out += (f + 1 < faces) ? ",\n" : ";\n";
    }
    for (const GenMaterial& m : mesh.materials) {
        out += "\n   Material " + m.name + " {\n    ";
        // Each component brings its own ';' and the one added after the loop closes the colour,
        // giving endings such as "0.500000;;".
        for (float c : m.diffuse) {
            put_float(out, c);
            out += ';';
        }
        out += ";\n    ";
        put_float(out, m.power);
        out += ";\n    ";
        for (float c : m.specular) {
            put_float(out, c);
            out += ';';
        }
        out += ";\n    ";
        for (float c : m.emissive) {
            put_float(out, c);
            out += ';';
        }
        out += ";\n";
        if (!m.texture_file.empty()) out += "    TextureFilename {\n     \"" + m.texture_file + "\";\n    }\n";
        out += "   }\n";
    }
    out += "  }\n }\n}\n";
    return out;
}

}  // namespace make_data
