# Build helpers shared by every directory of the tree.
#
# Includes are written from the repository root ("SuggestionHandoff/SuggestionTextBytes.h"),
# yet a library may only include the headers of the libraries it links. Each library
# therefore gets its own include root in the build tree that holds links to exactly
# its own source directories; linking a library is the only way to see its headers.

set(CORVALINE_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include")

function(corvaline_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(CORVALINE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(CORVALINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# corvaline_library(NAME DIRS dir... [LINKS lib...] [PRIVATE_LINKS lib...])
# Declares a shared library whose sources are every .cpp below the given
# directories, and whose public include root exposes exactly those directories.
function(corvaline_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;PRIVATE_LINKS" ${ARGN})
  set(sources "")
  set(include_root "${CORVALINE_INCLUDE_ROOT}/${name}")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${dir_sources})
    get_filename_component(parent "${include_root}/${dir}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT EXISTS "${include_root}/${dir}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${dir}" "${include_root}/${dir}" SYMBOLIC)
    endif()
  endforeach()
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC "${include_root}")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  corvaline_compile_options(${name})
endfunction()

# corvaline_test(NAME DIRS dir... LINKS lib...)
# One test executable per library: every .cpp below the given test directories.
function(corvaline_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest GTest::gmock_main)
  target_compile_definitions(${name} PRIVATE
    CORVALINE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/Tests/Fixtures")
  corvaline_compile_options(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:strict_init_order=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
