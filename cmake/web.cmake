# The browser build (WebAssembly through Emscripten, configured by scripts/build-web): every
# layer of the program, on the browser shell (platform/web/shell) and the WebGL device
# (platform/webgl), and the proof program of the simulation (tests/web/smoke). Emscripten's own
# ports (SDL2, zlib, FreeType) are downloaded on first use, so none is used: zlib's inflate
# comes from stb (platform/web/zlib), and stb's headers from the build machine, through a folder
# of their own.
find_path(STB_INCLUDE_PARENT stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/stb-include)
if(NOT EXISTS ${CMAKE_BINARY_DIR}/stb-include/stb)
  file(CREATE_LINK ${STB_INCLUDE_PARENT}/stb ${CMAKE_BINARY_DIR}/stb-include/stb SYMBOLIC)
endif()
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/stb-include)
# The glyph atlases of the text (tools/make_glyph_atlas, a host tool: scripts/build-web makes them
# first), packed as /fonts into the programs that draw text.
set(STK_WEB_FONTS ${CMAKE_BINARY_DIR}/fonts CACHE PATH "Folder of the glyph atlases glyphs-<height>-<weight>.png/.txt")
if(NOT EXISTS ${STK_WEB_FONTS}/glyphs-20-500.txt)
  message(WARNING "${STK_WEB_FONTS} holds no glyph atlases: programs that draw text will not link (scripts/build-web makes them)")
endif()
# Emscripten 3.1.6's libc++ lacks std::bit_cast and the floating-point std::from_chars: every
# C++ file gets ours.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_SOURCE_DIR}/platform/web/compat/libcxx_compat.h>)

add_library(stk_web_zlib STATIC platform/web/inflate_stb.cpp)
target_include_directories(stk_web_zlib PUBLIC ${CMAKE_SOURCE_DIR}/platform/web/zlib)
set_source_files_properties(platform/web/inflate_stb.cpp PROPERTIES COMPILE_OPTIONS "-w")
add_library(ZLIB::ZLIB ALIAS stk_web_zlib)

add_subdirectory(platform)
add_subdirectory(math)
add_subdirectory(core)
add_subdirectory(terrain)
add_subdirectory(physics)
add_subdirectory(play)
add_subdirectory(gfx)
add_subdirectory(app)
add_subdirectory(fixtures)
if(STAKOVIN_TESTS)
  add_subdirectory(tests/web/smoke)  # the proof program of the simulation (stk_web_smoke)
  add_subdirectory(tests/web/emscripten EXCLUDE_FROM_ALL)  # the browser's test programs
endif()
