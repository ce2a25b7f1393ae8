# stb_image comes from the build machine (Debian's libstb-dev, 2.27). Its JPEG decoder can count
# the bits it holds below zero: when the coded data ends at a marker in the middle of a code or a
# coefficient's magnitude bits, it takes bits the stream never gave it, and its next refill then
# shifts a zero byte by 32 or more. The value is 0 either way, but the shift is undefined
# behaviour (the sanitizer builds stop there). The fix: a refill starts from no bits rather than
# from fewer than none. Past the marker every byte it adds is 0, so the pixels decoded are the
# ones the decoder made before; only the undefined shift goes.
#
# stk_stb_image_fixed(<output header>) writes the system's stb_image.h with that one change to
# <output header>, and fails the configure step if the system's copy no longer has the text the
# change is made in.
function(stk_stb_image_fixed output)
  if(STB_INCLUDE_PARENT)
    set(parent ${STB_INCLUDE_PARENT})
  else()
    find_path(STK_STB_IMAGE_PARENT stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(parent ${STK_STB_IMAGE_PARENT})
  endif()
  set(source ${parent}/stb/stb_image.h)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(before "static void stbi__grow_buffer_unsafe(stbi__jpeg *j)\n{\n   do {\n")
  set(after "static void stbi__grow_buffer_unsafe(stbi__jpeg *j)\n{\n   if (j->code_bits < 0) j->code_bits = 0; /* no fewer than no bits: see cmake/stb_image_fixed.cmake */\n   do {\n")
  string(FIND "${text}" "${before}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source}: the JPEG bit refill (stbi__grow_buffer_unsafe) is not as expected; "
                        "check whether this stb_image still needs the fix in cmake/stb_image_fixed.cmake")
  endif()
  string(REPLACE "${before}" "${after}" text "${text}")
  file(WRITE ${output}.new "${text}")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.new)
endfunction()
