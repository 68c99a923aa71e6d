# libjpeg-turbo and libpng: Debian's own libraries for the native build; for
# Windows, static builds made by tools/setup from Debian's source packages.
add_library(verandel_imagelibs INTERFACE)
if(WIN32)
  set(VERANDEL_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps/${CMAKE_SYSTEM_PROCESSOR}"
      CACHE PATH "Prefix of the static Windows builds of libjpeg-turbo and libpng")
  if(NOT EXISTS "${VERANDEL_DEPS_DIR}/lib/libjpeg.a")
    message(FATAL_ERROR "No libjpeg.a under ${VERANDEL_DEPS_DIR}: run tools/setup first")
  endif()
  file(GLOB VERANDEL_PNG_LIB "${VERANDEL_DEPS_DIR}/lib/libpng16*.a")
  list(GET VERANDEL_PNG_LIB 0 VERANDEL_PNG_LIB)
  set(VERANDEL_MINGW_ROOT "/usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32")
  target_include_directories(verandel_imagelibs SYSTEM INTERFACE "${VERANDEL_DEPS_DIR}/include")
  target_link_libraries(verandel_imagelibs INTERFACE
    "${VERANDEL_PNG_LIB}" "${VERANDEL_DEPS_DIR}/lib/libjpeg.a" "${VERANDEL_MINGW_ROOT}/lib/libz.a")
else()
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  target_link_libraries(verandel_imagelibs INTERFACE JPEG::JPEG PNG::PNG)
endif()

# nlohmann-json from Debian's nlohmann-json3-dev, header-only. The headers are
# copied into the build tree and only that copy is put on the include path,
# so that a cross build never sees the host's /usr/include.
find_file(VERANDEL_JSON_HEADER nlohmann/json.hpp PATHS /usr/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VERANDEL_JSON_HEADER)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (tools/setup)")
endif()
get_filename_component(VERANDEL_JSON_DIR "${VERANDEL_JSON_HEADER}" DIRECTORY)
file(COPY "${VERANDEL_JSON_DIR}" DESTINATION "${CMAKE_BINARY_DIR}/nlohmann-json")
add_library(verandel_json INTERFACE)
target_include_directories(verandel_json SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/nlohmann-json")

# SQLite, for the catalogue's index: Debian's library for the native build; for
# Windows, a static build made by tools/setup from Debian's source package, so
# that the program stays one .exe with no DLL beside it.
add_library(verandel_sqlite INTERFACE)
if(WIN32)
  if(NOT EXISTS "${VERANDEL_DEPS_DIR}/lib/libsqlite3.a")
    message(FATAL_ERROR "No libsqlite3.a under ${VERANDEL_DEPS_DIR}: run tools/setup first")
  endif()
  target_link_libraries(verandel_sqlite INTERFACE "${VERANDEL_DEPS_DIR}/lib/libsqlite3.a")
else()
  find_package(SQLite3 REQUIRED)
  target_link_libraries(verandel_sqlite INTERFACE SQLite::SQLite3)
endif()
