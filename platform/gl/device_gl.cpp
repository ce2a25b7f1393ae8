// The OpenGL graphics device; not built yet.
