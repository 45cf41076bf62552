# Shared settings and helpers for every Trovelander target.

# Compile options common to all our code.
add_library(trove_common INTERFACE)
target_compile_options(trove_common INTERFACE -Wall -Wextra -Winvalid-pch)
target_compile_definitions(trove_common INTERFACE
  TROVE_VERSION="${PROJECT_VERSION}"
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_include_directories(trove_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
# Every target sees the same Qt base modules, so their defines match the
# shared precompiled header (a mismatch makes the compiler ignore it).
target_link_libraries(trove_common INTERFACE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus Qt6::Svg Qt6::Network)

if(TROVE_SANITIZE STREQUAL "address")
  target_compile_options(trove_common INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
  target_link_options(trove_common INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr)
elseif(TROVE_SANITIZE STREQUAL "thread")
  target_compile_options(trove_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(trove_common INTERFACE -fsanitize=thread)
elseif(NOT TROVE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TROVE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# One precompiled header shared by every target: Qt headers dominate compile
# time, and building the PCH once instead of per target keeps CI on 2 cores quick.
add_library(trove_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
target_link_libraries(trove_pch PUBLIC trove_common)
target_precompile_headers(trove_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/trove_pch.h)

function(trove_use_pch target)
  target_precompile_headers(${target} REUSE_FROM trove_pch)
endfunction()

# trove_library(<name> [DEPS <targets>...] [EXCLUDE <files>...])
# One static library per source folder: every .cpp/.h below the calling folder
# but the EXCLUDEd ones (relative to that folder), which a library of their own holds.
function(trove_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC trove_common ${ARG_DEPS})
  trove_use_pch(${name})
endfunction()

# trove_test(<name> DEPS <targets>...)
# One GoogleTest executable per tests/ folder, registered test by test with CTest.
function(trove_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE trove_testsupport ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE
    TROVE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TROVE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  trove_use_pch(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
