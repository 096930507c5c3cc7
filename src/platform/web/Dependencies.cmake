# What the browser build takes from the host: the header-only libraries
# (GLM, nlohmann/json, stb), each through a folder that holds only its own
# headers, so that none of the host's C library can come in with them.
# Everything else is Emscripten's own (html5, WebGL 2, fetch) or ours.
set(GYRO_WEB_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${GYRO_WEB_HEADERS})
foreach(dir glm nlohmann stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "the browser build needs the host's /usr/include/${dir} (scripts/setup installs it)")
  endif()
  if(NOT EXISTS ${GYRO_WEB_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${GYRO_WEB_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(gyro_web_headers INTERFACE)
target_include_directories(gyro_web_headers SYSTEM INTERFACE ${GYRO_WEB_HEADERS})
add_library(glm::glm ALIAS gyro_web_headers)
add_library(nlohmann_json::nlohmann_json ALIAS gyro_web_headers)
# The transfer and TLS libraries of the native build have no part here: the
# browser does HTTPS, and the request digest is the protocol library's own.
add_library(gyro_web_none INTERFACE)
add_library(CURL::libcurl ALIAS gyro_web_none)
add_library(OpenSSL::SSL ALIAS gyro_web_none)
add_library(OpenSSL::Crypto ALIAS gyro_web_none)

# Exceptions carry the contained failures of a frame; Emscripten leaves them
# off unless asked, at compile and at link time.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(GYRO_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(GYRO_BUILD_BENCH OFF CACHE BOOL "" FORCE)
