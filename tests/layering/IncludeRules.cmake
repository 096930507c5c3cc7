# What include folders cannot hold back, checked on the text:
# - a quoted include that climbs out of its folder ("../core/Info.h") would
#   find any header whatever the include folders say;
# - curl, OpenSSL, OpenGL ES and Emscripten install their headers where every
#   target sees them, so the game and its scenes are held to none of them
#   here (SDL's own folder is kept out by the include folders).
set(_bad "")
file(GLOB_RECURSE _files ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/apps/*.h ${ROOT}/apps/*.cpp
  ${ROOT}/server/*.h ${ROOT}/server/*.cpp)
foreach(_f ${_files})
  file(STRINGS ${_f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  if(_lines)
    file(RELATIVE_PATH _rel ${ROOT} ${_f})
    list(APPEND _bad "${_rel}: ${_lines}")
  endif()
endforeach()
set(_game "")
foreach(_dir core player track hud menu net scenes bot)
  file(GLOB_RECURSE _g ${ROOT}/src/${_dir}/*.h ${ROOT}/src/${_dir}/*.cpp)
  list(APPEND _game ${_g})
endforeach()
# The protocol library, shared with the service, is below the platform and
# digests with OpenSSL itself.
list(FILTER _game EXCLUDE REGEX "/src/net/protocol/")
foreach(_f ${_game})
  file(STRINGS ${_f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*<(SDL|GL|GLES|EGL|curl|openssl|emscripten)[/.>]")
  if(_lines)
    file(RELATIVE_PATH _rel ${ROOT} ${_f})
    list(APPEND _bad "${_rel}: ${_lines} (a game file asks the platform instead)")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "includes that break the layering:\n  ${_text}")
endif()
