// The WebGL device's shader programs: compiles a vertex and a fragment shader and links them,
// the attributes bound to the locations of their order. Used by the scene's program
// (device_webgl.cpp) and the text's (font_webgl.cpp), at the start and after a lost context.

#include <cstdio>

#include "platform/webgl/webgl_device.h"

GLuint webgl_link_program(const char* vertex_source, const char* fragment_source, const char* const* attributes) {
    const GLuint program = glCreateProgram();
    const char* sources[2] = {vertex_source, fragment_source};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; i++) {
        const GLuint shader = glCreateShader(kinds[i]);
        glShaderSource(shader, 1, &sources[i], nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            std::fprintf(stderr, "graphics: the %s shader does not compile: %s\n", i == 0 ? "vertex" : "fragment", log);
            glDeleteShader(shader);
            glDeleteProgram(program);
            return 0;
        }
        glAttachShader(program, shader);
        glDeleteShader(shader);  // freed with the program
    }
    for (GLuint i = 0; attributes[i] != nullptr; i++) glBindAttribLocation(program, i, attributes[i]);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "graphics: the shaders do not link: %s\n", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}
