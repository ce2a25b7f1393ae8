// The one translation unit that holds stb_image's code: PNG, TGA and JPEG only, from memory.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
// Zeroed memory: for some damaged files (a TGA cut short, some broken JPEGs) the decoder returns
// pixels it never wrote, which would otherwise show whatever the heap held.
#include <stdlib.h>
#define STBI_MALLOC(size) calloc(1, (size))
#define STBI_REALLOC(p, size) realloc((p), (size))
#define STBI_FREE(p) free(p)
// The system's stb_image.h with the fix made by cmake/stb_image_fixed.cmake.
#include "stb_image_fixed.h"
