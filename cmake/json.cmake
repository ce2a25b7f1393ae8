# nlohmann/json (Debian's nlohmann-json3-dev), header-only: the state file's reader. Every build,
# the mingw-w64 and Emscripten ones too, sees only nlohmann/ of the build machine's headers,
# through a folder of its own linked at configure time: stk_json carries it to what links it.
find_path(STK_JSON_INCLUDE_PARENT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
  NO_DEFAULT_PATH)
if(NOT STK_JSON_INCLUDE_PARENT)
  message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include: install nlohmann-json3-dev (scripts/setup)")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
if(NOT EXISTS ${CMAKE_BINARY_DIR}/json-include/nlohmann)
  file(CREATE_LINK ${STK_JSON_INCLUDE_PARENT}/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
endif()
add_library(stk_json INTERFACE)
target_include_directories(stk_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-include)
