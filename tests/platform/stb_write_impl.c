// stb_image_write's code, for tests that make PNG, TGA and JPEG inputs.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
