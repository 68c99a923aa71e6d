# What the Windows builds add for the program we hand out: one version
# number, the same bytes from the same sources wherever they are built, and
# the i686 stack as Windows really gives it.

# The version: project() in CMakeLists.txt is the one place it is written.
# The version resource and the manifest are generated from it here, and
# tools/package names the archives after verandel-version.txt.
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(VERANDEL_VERSION_PATCH 0)
else()
  set(VERANDEL_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
if(PROJECT_VERSION_TWEAK STREQUAL "")
  set(VERANDEL_VERSION_TWEAK 0)
else()
  set(VERANDEL_VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
endif()
set(VERANDEL_VERSION_QUAD
  "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${VERANDEL_VERSION_PATCH}.${VERANDEL_VERSION_TWEAK}")
set(VERANDEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/resources/version.h.in
  ${VERANDEL_GENERATED_DIR}/verandel_version.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/verandel.manifest.in
  ${VERANDEL_GENERATED_DIR}/verandel.manifest @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/verandel-version.txt "${PROJECT_VERSION}\n")
# The resource compiler looks for the manifest in the include directories too.
target_include_directories(verandel_flags INTERFACE ${VERANDEL_GENERATED_DIR})

if(WIN32)
  # No build path in what we build: file names in debug information and in
  # __FILE__ are relative to the source tree.
  target_compile_options(verandel_flags INTERFACE "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
  # No link time in the PE header: the same sources give the same .exe.
  target_link_options(verandel_flags INTERFACE "LINKER:--no-insert-timestamp")

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Windows promises a 32-bit callback (a window procedure, an enumeration
    # callback) only 4-byte stack alignment, while GCC for i686 assumes 16.
    # The C runtime's start-up and winpthreads' thread start realign; nothing
    # else on the way from Windows to our code does. With -mstackrealign a
    # function of ours that needs more than 4 bytes (an aligned local, SSE
    # spills) realigns its own frame; one that does not pays nothing, which is
    # every function as built today: the i686 build has no SSE (x87
    # arithmetic), and libjpeg-turbo's SIMD realigns the stack itself.
    target_compile_options(verandel_flags INTERFACE -mstackrealign)
    # 4 GiB of address space on 64-bit Windows rather than 2: a picture at the
    # size limit takes 256 MiB decoded and as much again as a bitmap. Nothing
    # of ours takes a pointer for a signed number.
    target_link_options(verandel_flags INTERFACE "LINKER:--large-address-aware")
  endif()
endif()
