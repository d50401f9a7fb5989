# Build helpers shared by every directory of the tree.
#
# Includes are written from the repository root ("SuggestionHandoff/SuggestionTextBytes.h"),
# yet a library may only include the headers of the libraries it links. Each library
# therefore gets its own include root in the build tree that holds links to exactly
# its own source directories; linking a library is the only way to see its headers.
#
# A library's link list says what its own headers need (LINKS, public: its dependents
# see those headers too) and what only its sources need (PRIVATE_LINKS: dependents do
# not see them). Directories named Internal/ hold headers for the library's own sources:
# they are left out of the include root its dependents see (its tests still see them).

set(CORVALINE_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include")
set(CORVALINE_PRIVATE_DIRECTORY_NAMES Internal)

# A library's sources each parse the same standard headers and the same few headers of the
# layers below before their own code; the library precompiles them once. Measured on the
# sanitizer build, parsing was 35-80% of a library source's compile and the precompiled headers
# take a third off the libraries' compile time. The `clang-includes` preset builds without them,
# so that a source that leans on a precompiled header instead of including what it uses still
# fails there.
# clang checks the lock annotations of Platform/Core/Concurrency/ThreadSafety.h: state marked
# GUARDED_BY reached without its mutex, or a REQUIRES function called without it, fails the build.
option(CORVALINE_THREAD_SAFETY_ANALYSIS "Check the lock annotations (clang only)" OFF)
if(CORVALINE_THREAD_SAFETY_ANALYSIS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CORVALINE_THREAD_SAFETY_ANALYSIS needs clang")
endif()

# An option that is on by default only with clang, and there only where `default` is on: what
# was measured with clang alone.
macro(_corvaline_clang_option name description default)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    option(${name} "${description}" ${default})
  else()
    option(${name} "${description}" OFF)
  endif()
endmacro()

option(CORVALINE_LIBRARY_PRECOMPILED_HEADERS "Precompile each library's common headers" ON)
# A test executable of many batches precompiles the headers its batches share (its PRECOMPILE
# list, with GoogleTest and the standard set): each batch parses them again otherwise. Measured on
# the `clang` build, the seven batches of CorvalineTests took 27% less CPU with it (each of four
# measured: 30.9 s against 43.4, 29.6 against 38.7, 24.6 against 32.5, 28.5 against 40.0), for a
# precompile of 16 CPU-s and 95 MB; CorvalineAutoCompleteTests' three, 51 CPU-s with its precompile
# against 60; the three together 390 CPU-s against 463. An executable of one or two batches gains
# less than the precompile costs. Measured with clang only, so on by default there.
_corvaline_clang_option(CORVALINE_TEST_PRECOMPILED_HEADERS
  "Precompile the headers that a test executable's batches share (its PRECOMPILE list)"
  ${CORVALINE_LIBRARY_PRECOMPILED_HEADERS})


# clang compiles the inline code of a test executable's precompiled header (the inline functions
# and the template instances of GoogleTest, the standard headers and the headers of its PRECOMPILE
# list) once, into an object of its own (-fpch-codegen), instead of once in every batch that calls
# it. At -O0 under the sanitizers a test batch spends more than half of its compile generating and
# instrumenting code (the first of CorvalineTests: 8 of its 32 CPU-s parsing, 8 generating code,
# 16 in code generation and instrumentation). Measured on the `clang` build, one compile at a time:
# that batch took 24.7 CPU-s against 32.4, the next 23.0 against 30.3, for an object of 19 CPU-s;
# in a clean rebuild the three executables took 389 CPU-s against 442 (CorvalineTests 197 against
# 219, CorvalineSurfaceAdaptersTests 143 against 169 with its apps' test support precompiled too,
# CorvalineAutoCompleteTests 49 against 54). The libraries' precompiled headers (the standard set
# and a few headers of their own) gain nothing from it (a batch of the runtime, 9.4 CPU-s against
# 8.8, and 2.6 CPU-s for the object), so they do without.
_corvaline_clang_option(CORVALINE_TEST_PRECOMPILED_HEADER_CODE
  "Compile the inline code of a test executable's precompiled header once, in an object of its own (clang)"
  ${CORVALINE_TEST_PRECOMPILED_HEADERS})

# The precompiled header of `target` (made by target_precompile_headers) with its inline code in
# an object the target links: the header is built with -fpch-codegen, and a step of its own
# compiles it into the object with the target's code generation options (optimization, debug
# information, sanitizers, visibility); the language options are the header's own.
function(_corvaline_precompiled_header_code target)
  if(NOT CORVALINE_TEST_PRECOMPILED_HEADER_CODE)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(directory "${binary_dir}/CMakeFiles/${target}.dir")
  set(header "${directory}/cmake_pch.hxx.pch")
  set(object "${directory}/cmake_pch.hxx.pch.o")
  set_source_files_properties("${directory}/cmake_pch.hxx.cxx" TARGET_DIRECTORY ${target}
    PROPERTIES COMPILE_OPTIONS -fpch-codegen)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  # (The target's -include of a header has nothing to do when the input is a precompiled header.)
  add_custom_command(OUTPUT "${object}"
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}
      "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>" -fPIC -Wno-unused-command-line-argument
      -c "${header}" -o "${object}"
    DEPENDS "${header}"
    COMMENT "Building the inline code of ${target}'s precompiled header"
    COMMAND_EXPAND_LISTS VERBATIM)
  # A target of its own: the header waits for the target's dependencies, so the target cannot
  # wait for the object before its compiles; only its link does.
  add_custom_target(${target}PrecompiledHeaderCode DEPENDS "${object}")
  target_link_libraries(${target} PRIVATE "${object}")
  # The object holds every inline function of the header, also those that no test calls, and some
  # of those name functions that the installed libraries do not define (GoogleTest's printers of
  # char8_t text, built for an older standard): the link leaves out what nothing calls.
  target_link_options(${target} PRIVATE LINKER:--gc-sections)
endfunction()

# The standard headers every larger library precompiles. Libraries that compile fewer sources than
# this gain nothing from a precompiled header, which costs about as much as three of their
# compiles. Where library sources compile in batches (CORVALINE_UNITY_LIBRARIES), a batch is one
# compile: measured on the ci build, the nine libraries of one to seven compiles took 20 CPU-s
# less without their precompiled headers, and the five of nine or more 36 CPU-s more.
set(CORVALINE_PRECOMPILED_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <compare> <condition_variable> <coroutine> <cstddef>
  <cstdint> <deque> <exception> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <sstream> <stdexcept> <string> <string_view> <tuple> <type_traits> <unordered_map>
  <unordered_set> <utility> <variant> <vector>)
set(CORVALINE_LIBRARY_PRECOMPILED_HEADERS_MINIMUM_SOURCES 8)
# What every test source parses first, precompiled once by the test main for the test executables
# that have no precompiled header of their own.
set(CORVALINE_FIXTURES_DIRECTORY_HEADER "${CMAKE_SOURCE_DIR}/Tests/Main/FixturesDirectory.h")
set(CORVALINE_TEST_SHARED_PRECOMPILED_HEADERS ${CORVALINE_PRECOMPILED_STANDARD_HEADERS} <filesystem> <thread>
  <gtest/gtest.h> <gmock/gmock.h> "${CORVALINE_FIXTURES_DIRECTORY_HEADER}")

# Precompiles the standard set and the given headers (of the target's own include root, written
# from the repository root as its sources include them, or <system> headers) for every source of
# `target`. Where the library's sources compile in batches, the choice waits until the batches are
# made (_corvaline_library_unity must come first).
function(_corvaline_precompile_headers target)
  if(NOT CORVALINE_LIBRARY_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers ${CORVALINE_PRECOMPILED_STANDARD_HEADERS})
  foreach(header IN LISTS ARGN)
    if(header MATCHES "^<")
      list(APPEND headers "${header}")
    else()
      list(APPEND headers "\"${header}\"")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES CORVALINE_PRECOMPILE "${headers}")
  if(CORVALINE_UNITY_LIBRARIES)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvaline_precompile_compiled_sources ${target})")
  else()
    _corvaline_precompile_compiled_sources(${target})
  endif()
endfunction()

# The precompiled header of `target`, if it compiles enough sources (a batch is one source; the
# sources a batch includes are not compiled themselves).
function(_corvaline_precompile_compiled_sources target)
  get_target_property(sources ${target} SOURCES)
  set(source_count 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cxx)$")
      continue()
    endif()
    get_source_file_property(header_only "${source}" TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
    if(NOT header_only)
      math(EXPR source_count "${source_count} + 1")
    endif()
  endforeach()
  if(source_count LESS CORVALINE_LIBRARY_PRECOMPILED_HEADERS_MINIMUM_SOURCES)
    _corvaline_share_precompiled_header(${target})
    return()
  endif()
  get_target_property(headers ${target} CORVALINE_PRECOMPILE)
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# A library too small for a precompiled header of its own still parses the standard headers (and
# many the JSON library's) in each of its compiles: measured on the clang build, 140 of its 75
# compiles' 475 CPU-s, against 16 of 351 CPU-s for the 70 compiles of the libraries with their own.
# Those libraries, and the benchmarks, reuse one precompiled header of the shared set instead (the
# benchmarks as position-independent code, like the libraries, since a precompiled header holds
# the code model it was built for). clang refuses a precompiled header made with other code
# options, so one is made for each set in use: the libraries that the fuzz targets link are
# instrumented for libFuzzer, the benchmarks' own code is not sanitized, and an optimized target
# (CORVALINE_OPTIMIZED_TARGETS) defines __OPTIMIZE__ and keeps to its own parse. Two clean clang
# builds side by side (-j6 on six cores each): 1,522 CPU-s of compiles against 1,659 (the small
# libraries 2-11 CPU-s less each, the benchmarks 33 less, the three precompiles 16 more). g++'s
# ThreadSanitizer build gains nothing (374 CPU-s against 377), so it is on for clang only.
_corvaline_clang_option(CORVALINE_SHARED_PRECOMPILED_HEADER
  "Libraries without a precompiled header of their own, and the benchmarks, reuse one of the shared set"
  ${CORVALINE_LIBRARY_PRECOMPILED_HEADERS})
set(CORVALINE_SHARED_PRECOMPILED_HEADERS ${CORVALINE_PRECOMPILED_STANDARD_HEADERS} <cmath> <filesystem> <fstream>
  <span> <nlohmann/json.hpp>)

# Marks `target` to reuse the shared precompiled header; the choice of which one waits until every
# target's options are known (the fuzz targets' instrumentation comes last).
function(_corvaline_share_precompiled_header target)
  if(NOT CORVALINE_SHARED_PRECOMPILED_HEADER OR target IN_LIST CORVALINE_OPTIMIZED_TARGETS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # (For an executable, POSITION_INDEPENDENT_CODE means a position-independent executable.)
    target_compile_options(${target} PRIVATE -fPIC)
  else()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVALINE_SHARED_PRECOMPILED_HEADER_USERS ${target})
endfunction()

# The target that precompiles the shared set with `options` (beside every target's own), made the
# first time a set is asked for.
function(_corvaline_shared_precompiled_header_owner options out)
  set(name CorvalineSharedHeaders)
  if(options)
    string(MAKE_C_IDENTIFIER "${options}" suffix)
    string(APPEND name "_${suffix}")
  endif()
  if(NOT TARGET ${name})
    set(source "${CMAKE_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The shared precompiled header's own compile.\n")
    add_library(${name} OBJECT "${source}")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # (The warnings too: g++ defines some feature macros by them, and a precompiled header made
    # without them does not serve.)
    corvaline_compile_options(${name})
    target_compile_options(${name} PRIVATE ${options})
    target_precompile_headers(${name} PRIVATE ${CORVALINE_SHARED_PRECOMPILED_HEADERS})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The code options a precompiled header must be made with to serve the targets that have them (the
# benchmarks compile their own code without the sanitizers).
set(CORVALINE_SHARED_PRECOMPILED_HEADER_CODE_OPTIONS -fsanitize=fuzzer-no-link -fno-sanitize=all)
function(_corvaline_reuse_shared_precompiled_headers)
  get_property(users GLOBAL PROPERTY CORVALINE_SHARED_PRECOMPILED_HEADER_USERS)
  foreach(target IN LISTS users)
    get_target_property(target_options ${target} COMPILE_OPTIONS)
    set(options "")
    foreach(option IN LISTS CORVALINE_SHARED_PRECOMPILED_HEADER_CODE_OPTIONS)
      if(option IN_LIST target_options)
        list(APPEND options ${option})
      endif()
    endforeach()
    _corvaline_shared_precompiled_header_owner("${options}" owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()

# Compiler cache: used when present, unless a launcher was chosen explicitly.
# CCACHE_DISABLE=1 in the environment turns it off for one build. Sources built
# with a precompiled header are cached only under the sloppiness settings below.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(CORVALINE_CCACHE ccache)
  if(CORVALINE_CCACHE AND (CORVALINE_LIBRARY_PRECOMPILED_HEADERS OR CORVALINE_TEST_PRECOMPILED_HEADERS))
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${CORVALINE_CCACHE}")
  elseif(CORVALINE_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CORVALINE_CCACHE}")
  endif()
endif()

# A build that compiles without optimization may still optimize the few targets whose code the
# suite spends its time in (CI's `clang` build: the model library, whose tests load and index
# the model files, at -O0 138 of the suite's 340 CPU-s; and the core library, whose text and
# concurrency code every test runs, the suite 137 CPU-s against 167 for a compile of 36 CPU-s
# against 18).
# Or only the sources of a target that those loops are in (CORVALINE_OPTIMIZED_SOURCES, written
# from the repository root): in a build of batches they batch among themselves, without the
# target's precompiled header (made without optimization).
set(CORVALINE_OPTIMIZED_TARGETS "" CACHE STRING "Targets compiled with CORVALINE_OPTIMIZED_TARGET_FLAGS as well")
set(CORVALINE_OPTIMIZED_SOURCES "" CACHE STRING "Sources compiled with CORVALINE_OPTIMIZED_TARGET_FLAGS as well")
set(CORVALINE_OPTIMIZED_TARGET_FLAGS "-O1" CACHE STRING "Compile options of CORVALINE_OPTIMIZED_TARGETS and _SOURCES")

# Gives `source` (or a batch of such sources) of `target` the optimized sources' options.
function(_corvaline_optimize_source target source)
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_OPTIONS "${CORVALINE_OPTIMIZED_TARGET_FLAGS}" SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(_corvaline_is_optimized_source path out)
  file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
  if(relative IN_LIST CORVALINE_OPTIMIZED_SOURCES)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(corvaline_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(target IN_LIST CORVALINE_OPTIMIZED_TARGETS)
    target_compile_options(${target} PRIVATE ${CORVALINE_OPTIMIZED_TARGET_FLAGS})
  endif()
  if(CORVALINE_OPTIMIZED_SOURCES)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      _corvaline_is_optimized_source("${absolute}" optimized)
      if(optimized)
        _corvaline_optimize_source(${target} "${source}")
      endif()
    endforeach()
  endif()
  if(CORVALINE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CORVALINE_THREAD_SAFETY_ANALYSIS)
    target_compile_options(${target} PRIVATE -Wthread-safety -Werror=thread-safety)
  endif()
endfunction()

# UndefinedBehaviorSanitizer's null and alignment checks instrument every member access and
# reference binding: measured on this build they cost a quarter of a library source's compile
# and nearly half of a test source's. They are left out; AddressSanitizer still reports any
# null dereference, and every other check (overflow, shifts, bounds, enums, bools, casts,
# dynamic types) stays.
#
# Two AddressSanitizer settings make the compiled code smaller and check the same:
# - Each memory access is checked by a call into the sanitizer's runtime instead of an inline
#   shadow test, with the same reports. The model library keeps the inline tests
#   (Platform/Model/CMakeLists.txt): its loops over a model of two million bigrams are the
#   suite's longest tests and run twice as long with the calls.
# - The check for stack memory used after its function returned runs only when ASAN_OPTIONS sets
#   detect_stack_use_after_return=1, which neither the tests nor CI do, so its instrumentation
#   (a second frame on a heap stack at every function with a local whose address is taken, about
#   6% of the code) is left out. Building without that parameter brings it back, for a run with
#   the option.
# Measured side by side on two cores, the two together take 6% off the CI build; the suite is no
# slower.
if(CORVALINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment,null -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(--param=asan-instrumentation-with-call-threshold=0 --param=asan-use-after-return=0)
  else()
    add_compile_options(-fsanitize-address-use-after-return=never)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()

include(CheckLinkerFlag)

# Executables link with LLVM's linker where the machine has it: a sanitizer build's test
# executable links in a quarter of the time the system linker takes (measured on the largest:
# 1.1 s against 4.6 s), and the last links of a build wait for nothing else. The shared libraries
# keep the system linker, which packs their relative relocations (below) in a form the loader
# accepts; LLVM's linker before version 15 packs them without recording that the binary needs a
# loader that reads them, and the loader then refuses it.
option(CORVALINE_USE_LLD "Link the executables with LLVM's linker when it is installed" ON)
set(corvaline_executables_use_lld FALSE)
if(CORVALINE_USE_LLD)
  find_program(CORVALINE_LLD ld.lld)
  if(CORVALINE_LLD)
    check_linker_flag(CXX "-fuse-ld=lld" CORVALINE_LINKER_LLD)
  endif()
  if(CORVALINE_LINKER_LLD)
    set(corvaline_executables_use_lld TRUE)
  endif()
endif()

# Relative relocations packed (DT_RELR): the sanitizer builds' libraries carry half a million of
# them (every check's source location points at its file name), which as ordinary relocation
# entries took 13 MB of the core library and were applied one by one at every process start.
# Only where the linker packs them without a warning (see above).
check_linker_flag(CXX "LINKER:--fatal-warnings,-z,pack-relative-relocs" CORVALINE_LINKER_PACKS_RELATIVE_RELOCATIONS)
set(corvaline_executables_pack_relocations ${CORVALINE_LINKER_PACKS_RELATIVE_RELOCATIONS})
set(corvaline_is_executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
if(corvaline_executables_use_lld)
  add_link_options("$<${corvaline_is_executable}:-fuse-ld=lld>")
  set(CMAKE_REQUIRED_FLAGS -fuse-ld=lld)
  check_linker_flag(CXX "LINKER:--fatal-warnings,-z,pack-relative-relocs" CORVALINE_LLD_PACKS_RELATIVE_RELOCATIONS)
  unset(CMAKE_REQUIRED_FLAGS)
  set(corvaline_executables_pack_relocations ${CORVALINE_LLD_PACKS_RELATIVE_RELOCATIONS})
endif()
if(CORVALINE_LINKER_PACKS_RELATIVE_RELOCATIONS)
  add_link_options("$<$<NOT:${corvaline_is_executable}>:-Wl,-z,pack-relative-relocs>")
endif()
if(corvaline_executables_pack_relocations)
  add_link_options("$<${corvaline_is_executable}:-Wl,-z,pack-relative-relocs>")
endif()

# Inline member functions (every member defined in a class, every member of a class template)
# stay out of the shared libraries' export tables: each library that calls one has its own copy,
# called directly instead of through the procedure linkage table, and the dynamic linker has that
# many fewer symbols to bind at every process start. Nothing here compares the addresses of inline
# members taken in two libraries; their local statics keep their one instance across libraries.
add_compile_options(-fvisibility-inlines-hidden)

# Fuzzing: the fuzz targets and every target they link, directly or not, get libFuzzer's
# coverage instrumentation (chosen once the whole tree is declared); only the fuzz targets link
# its runtime (Fuzz/CMakeLists.txt). The rest (the apps, the runtime, the tests, the benchmarks)
# goes without it: nothing fuzzes it, and it cost about a tenth of each compile.
# CI's `clang` build compiles the fuzz targets' own sources at -O0 like the rest: the decoders they
# call are in libraries compiled at -O0 anyway, and in 10 s a target ran as many inputs as at -O1
# (0.95-1.28 times as many; EventDataFuzzer 0.65 times, 304,000 inputs), for 119 CPU-s of compile
# against 161.
if(CORVALINE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVALINE_FUZZ needs clang (libFuzzer)")
  endif()
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _corvaline_instrument_fuzzed_targets)
  # Clang 14 cannot emit the function-type check's prologue for split coroutines ("Cannot
  # represent a difference across sections"); g++ has no such check either.
  if(CORVALINE_SANITIZE)
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
# After the fuzz targets' instrumentation, which decides the options of the libraries they link.
if(CORVALINE_SHARED_PRECOMPILED_HEADER)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _corvaline_reuse_shared_precompiled_headers)
endif()

# The targets that CorvalineFuzzers' targets are made of: what they link, the internal libraries
# whose objects those libraries take, and so on down.
function(_corvaline_instrument_fuzzed_targets)
  get_target_property(pending CorvalineFuzzers MANUALLY_ADDED_DEPENDENCIES)
  set(seen "")
  while(pending)
    list(POP_FRONT pending target)
    if(target IN_LIST seen OR NOT TARGET ${target})
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(imported ${target} IMPORTED)
    get_target_property(type ${target} TYPE)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES SOURCES)
      get_target_property(values ${target} ${property})
      foreach(value IN LISTS values)
        if(value MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
          list(APPEND pending ${CMAKE_MATCH_1})
        elseif(property MATCHES "LINK" AND TARGET "${value}")
          list(APPEND pending ${value})
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()

if(CORVALINE_TSAN)
  if(CORVALINE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer: turn CORVALINE_SANITIZE off")
  endif()
  # -Wno-tsan: g++ warns that the sanitizer does not model memory fences; a report that comes
  # of one is a sanitizer gap for the suppressions file, not a reason to fail the build.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

# What test and benchmark sources compile with beyond the libraries' options.
function(corvaline_test_code_options target)
  corvaline_unity_sources(${target})
endfunction()

# Test and benchmark sources compile in batches (unity builds): a test source spends most of
# its compile parsing GoogleTest and the headers of the graph it drives, and a batch parses
# them once. Each source keeps its own names in `namespace CORVALINE_FILE_LOCAL { ... }`,
# which is the anonymous namespace when the source compiles alone and a namespace unique to
# the file inside a batch, so that two sources' helpers of the same name never meet.
option(CORVALINE_UNITY_TESTS "Compile the test and benchmark sources in batches" ON)
# Sixteen to a batch: the whole suite's test objects take a quarter less CPU than with eight,
# and a batch still fits a small machine's memory under the sanitizers. CI's clang build takes 32:
# its test objects 598 CPU-s against 634 (side by side, -j6 on six cores each), the heaviest batch
# 36 CPU-s and 1.0 GB at its peak (the sanitizer builds plan 2.4 GB a job).
set(CORVALINE_UNITY_BATCH_SIZE 16 CACHE STRING "Test sources compiled together in one batch")

function(corvaline_unity_sources target)
  target_compile_definitions(${target} PRIVATE CORVALINE_FILE_LOCAL=)
  if(CORVALINE_UNITY_TESTS)
    # Inside a batch every source is an included file, and g++ then takes a coroutine frame or a
    # type of a file's own namespace holding a lambda for a header's type with a member of no
    # linkage; alone the same source does not warn. (clang has no such warning.)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # The batches are made once the directory has added all of the target's sources. (A source
    # that gains `namespace {` needs a new configure to leave its batch.)
    # (A deferred call's arguments are read when it runs, so the name is written in now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvaline_unity_batches ${target})")
  endif()
  # Library sources compiled into the executable itself (the threaded parts under the tsan
  # preset) batch as they would in their library, in batches of their own; so do the target's own
  # sources that the batches above leave out (those with `namespace {`) where the target sets
  # CORVALINE_UNITY_ANONYMOUS_SOURCES (the benchmarks: a fixture or a desk of each subject).
  if(CORVALINE_UNITY_LIBRARIES)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvaline_library_batches ${target} ${target}.library)")
  endif()
endfunction()

# The batches are our own rather than the generator's: a batch includes its sources by a path
# relative to itself, so its text is the same in every checkout and the compiler cache serves
# it to any clone. Sources of the libraries compiled into a test (a threaded part's under the
# tsan preset) are left to the libraries' batching below; a support source whose
# anonymous-namespace helpers serve definitions outside it (a desk, a benchmark's allocator hook)
# compiles alone.
function(_corvaline_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batched "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    if(NOT path MATCHES "\\.cpp$" OR NOT path MATCHES "^${CMAKE_SOURCE_DIR}/(Tests|Benchmarks)/")
      continue()
    endif()
    file(STRINGS "${path}" anonymous REGEX "^namespace {$" LIMIT_COUNT 1)
    if(anonymous)
      continue()
    endif()
    list(APPEND batched "${path}")
    set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  # A target may batch fewer sources (CORVALINE_UNITY_BATCH_SIZE on the target): one whose sources
  # each compile a heavy graph of their own, where a batch would hold all of them at once.
  get_target_property(size ${target} CORVALINE_UNITY_BATCH_SIZE)
  if(NOT size)
    set(size ${CORVALINE_UNITY_BATCH_SIZE})
  endif()
  _corvaline_write_batches(${target} ${size} ${batched})
endfunction()

# Writes the given sources (absolute paths) into batches of `size` under the build tree and adds
# the batches to `target`; each source is compiled with CORVALINE_FILE_LOCAL naming its own namespace.
function(_corvaline_write_batches target size)
  set(batch 0)
  set(members "")
  list(LENGTH ARGN total)
  set(seen 0)
  foreach(path IN LISTS ARGN)
    list(APPEND members "${path}")
    math(EXPR seen "${seen} + 1")
    list(LENGTH members count)
    if(count EQUAL size OR seen EQUAL total)
      _corvaline_write_batch(${target} ${batch} ${members})
      math(EXPR batch "${batch} + 1")
      set(members "")
    endif()
  endforeach()
endfunction()

# Writes batch number `index` of `target` with the given sources and adds it to the target.
# The batches lie in unity/<target>/, or in unity/<BATCH_DIRECTORY>/ when the caller sets it.
function(_corvaline_write_batch target index)
  if(NOT BATCH_DIRECTORY)
    set(BATCH_DIRECTORY "${target}")
  endif()
  set(directory "${CMAKE_BINARY_DIR}/unity/${BATCH_DIRECTORY}")
  file(RELATIVE_PATH up "${directory}" "${CMAKE_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(content "")
  foreach(path IN LISTS ARGN)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
    string(MD5 id "${relative}")
    string(APPEND content "#undef CORVALINE_FILE_LOCAL\n#define CORVALINE_FILE_LOCAL unity_${id}\n#include \"${up}/${relative}\"\n\n")
  endforeach()
  set(file "${directory}/batch_${index}.cxx")
  file(WRITE "${file}.new" "/* Generated: a batch of sources compiled as one. */\n\n${content}")
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
  target_sources(${target} PRIVATE "${file}")
endfunction()

# Library sources compile in batches too where the build is made once and thrown away (the ci,
# tsan and fuzz presets): a library source spends most of its compile on the inline code of the
# headers it shares with its neighbours, which a batch parses and emits once (measured on the
# runtime: eight sources 16 CPU-s as one batch, 51 CPU-s alone). Off elsewhere, so that a change
# to one source recompiles that source alone. Sixteen to a batch: against eight, the ci build's
# library objects take 5% less CPU and 7% less room (the inline code the sources share is emitted
# in fewer batches), and the heaviest batch stays near 1 GB under the sanitizers.
#
# Sources of a library keep helpers of their own (anonymous namespaces, statics, aliases), and two
# helpers of one name in one batch would clash or, worse, overload each other. So a source's names
# are read first: whatever it declares at the start of a line (the code base does not indent
# namespace bodies) that is not qualified (a member's definition is not its own name): functions,
# variables, types, aliases. Two sources that declare a name alike never share a batch, unless both
# declare it by the same one-line alias or using-declaration (`using Session = AutocompleteSession;`):
# that declares the same thing twice, and should the same line mean another type in the other
# source, the batch fails to compile rather than change what either means. A source that opens
# namespaces with `using namespace` shares a batch only with sources that open the same ones; a
# source that defines a macro, or has compile definitions of its own, compiles alone.
option(CORVALINE_UNITY_LIBRARIES "Compile library sources in batches of sources whose own names differ" OFF)
set(CORVALINE_LIBRARY_UNITY_BATCH_SIZE 16 CACHE STRING "Library sources compiled together in one batch")

# In those builds g++ also leaves its heap uncollected up to 1 GB (by default it collects from
# 128 MB on), trading memory for time: measured on the ci build, 6% less compile CPU, and the
# heaviest test batch peaks at 2.3 GB instead of 1.9 GB. scripts/test and scripts/tsan size their
# jobs for it.
if(CORVALINE_UNITY_LIBRARIES AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-heapsize=1048576)
endif()

function(_corvaline_library_unity target)
  if(NOT CORVALINE_UNITY_LIBRARIES)
    return()
  endif()
  # Inside a batch g++ takes a coroutine frame that holds a lambda for a type of no linkage, as it
  # does in the tests' batches; alone the same source does not warn.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # Made once the directory has set its sources' own properties (compile definitions).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvaline_library_batches ${target})")
endfunction()

# The names `path` declares for itself (see above) in `names_out`, the namespaces it opens with
# `using namespace` in `opened_out`, and in `alone_out` whether it must compile alone.
function(_corvaline_source_names path names_out opened_out alone_out)
  set(identifier "[A-Za-z_][A-Za-z0-9_]*")
  file(STRINGS "${path}" lines REGEX "^[A-Za-z_#[]")
  set(names "")
  set(opened "")
  set(alone FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#[ ]*(define|undef)")
      set(alone TRUE)
      break()
    elseif(line MATCHES "^#|^template|^extern ")
      continue()
    elseif(line MATCHES "^using namespace ([A-Za-z0-9_:]+)")
      list(APPEND opened "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^using (${identifier}) = [^;]*;$")
      # A one-line alias: the same line in two sources declares the same alias again, which a
      # batch allows; it is kept as its name and the line's hash.
      string(MD5 hash "${line}")
      list(APPEND names "${CMAKE_MATCH_1}@${hash}")
    elseif(line MATCHES "^using [A-Za-z0-9_:]*::(${identifier});$")
      # A one-line using-declaration, likewise.
      string(MD5 hash "${line}")
      list(APPEND names "${CMAKE_MATCH_1}@${hash}")
    elseif(line MATCHES "^(using|namespace) (${identifier}) =")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using ([A-Za-z0-9_:]*::)?(${identifier});")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^typedef .*[ *&](${identifier});")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum) ([A-Za-z0-9_:]+)")
      # (Kept before the next match, which clears it.)
      set(name "${CMAKE_MATCH_2}")
      if(NOT name MATCHES "::")
        list(APPEND names "${name}")
      endif()
    elseif(line MATCHES "^namespace|^using")
      continue()
    elseif(line MATCHES "([A-Za-z_~][A-Za-z0-9_:~]*) *[(={[;]")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "::")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT opened)
  list(REMOVE_DUPLICATES opened)
  string(JOIN "+" opened ${opened})
  set(${names_out} "${names}" PARENT_SCOPE)
  set(${opened_out} "${opened}" PARENT_SCOPE)
  set(${alone_out} ${alone} PARENT_SCOPE)
endfunction()

# Each source joins the first of the last few open batches that opens the same namespaces, has room
# and declares none of its names; else it opens a batch of its own. A test's or a benchmark's own
# sources are left to its own batches (the caller then names the directory): the library sources
# it compiles in batch here, under unity/<directory> (the target's name by default), with the own
# sources those batches left out where the target asks for it (see corvaline_unity_sources).
function(_corvaline_library_batches target)
  set(BATCH_DIRECTORY "${target}")
  set(own_sources_elsewhere FALSE)
  if(ARGC GREATER 1)
    set(BATCH_DIRECTORY "${ARGV1}")
    set(own_sources_elsewhere TRUE)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(open "")
  set(batches 0)
  foreach(path IN LISTS sources)
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(absolute "${path}" ABSOLUTE BASE_DIR "${source_dir}")
    if(own_sources_elsewhere AND absolute MATCHES "^${CMAKE_SOURCE_DIR}/(Tests|Benchmarks)/")
      get_source_file_property(batched "${absolute}" TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
      get_target_property(anonymous ${target} CORVALINE_UNITY_ANONYMOUS_SOURCES)
      if(batched OR NOT anonymous OR NOT CORVALINE_UNITY_TESTS)
        continue()
      endif()
    endif()
    get_source_file_property(definitions "${path}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    if(definitions)
      continue()
    endif()
    _corvaline_source_names("${absolute}" names opened alone)
    if(alone)
      continue()
    endif()
    _corvaline_is_optimized_source("${absolute}" optimized)
    if(optimized)
      set(opened "optimized:${opened}")
    endif()
    set(chosen "")
    foreach(batch IN LISTS open)
      list(LENGTH members_${batch} count)
      if(NOT opened_${batch} STREQUAL opened OR count GREATER_EQUAL CORVALINE_LIBRARY_UNITY_BATCH_SIZE)
        continue()
      endif()
      set(free TRUE)
      foreach(entry IN LISTS names)
        string(REGEX REPLACE "@.*" "" name "${entry}")
        # Free only where the batch has no such name, or has it from the very same alias line.
        if(DEFINED name_${batch}_${name} AND NOT (entry MATCHES "@" AND name_${batch}_${name} STREQUAL entry))
          set(free FALSE)
          break()
        endif()
      endforeach()
      if(free)
        set(chosen ${batch})
        break()
      endif()
    endforeach()
    if(chosen STREQUAL "")
      set(chosen ${batches})
      math(EXPR batches "${batches} + 1")
      set(members_${chosen} "")
      set(opened_${chosen} "${opened}")
      list(APPEND open ${chosen})
      list(LENGTH open open_count)
      if(open_count GREATER 4)
        list(REMOVE_AT open 0)
      endif()
    endif()
    list(APPEND members_${chosen} "${absolute}")
    foreach(entry IN LISTS names)
      string(REGEX REPLACE "@.*" "" name "${entry}")
      set(name_${chosen}_${name} "${entry}")
    endforeach()
  endforeach()
  set(written 0)
  foreach(batch RANGE ${batches})
    list(LENGTH members_${batch} count)
    if(count GREATER 1)
      foreach(path IN LISTS members_${batch})
        set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      endforeach()
      _corvaline_write_batch(${target} ${written} ${members_${batch}})
      if(opened_${batch} MATCHES "^optimized:")
        _corvaline_optimize_source(${target} "${CMAKE_BINARY_DIR}/unity/${BATCH_DIRECTORY}/batch_${written}.cxx")
      endif()
      math(EXPR written "${written} + 1")
    endif()
  endforeach()
endfunction()

# Every symbol a shared library uses must come from the libraries it links. Clang leaves the
# sanitizer runtimes out of shared libraries (the executable carries them), so there the linker
# ignores the runtimes' own symbols, each named in a response file written from the runtime
# archives, and still reports every other symbol left unresolved.
set(CORVALINE_NO_UNDEFINED ON)
set(CORVALINE_NO_UNDEFINED_OPTIONS "LINKER:--no-undefined")
if(CORVALINE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-runtime-dir
    OUTPUT_VARIABLE corvaline_runtime_directory OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(corvaline_runtimes "")
  foreach(runtime asan ubsan_standalone ubsan_standalone_cxx)
    list(APPEND corvaline_runtimes "${corvaline_runtime_directory}/libclang_rt.${runtime}-${CMAKE_SYSTEM_PROCESSOR}.a")
  endforeach()
  execute_process(COMMAND "${CMAKE_NM}" -g --defined-only ${corvaline_runtimes}
    OUTPUT_VARIABLE corvaline_runtime_symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[ \n]__(asan|ubsan|lsan|sanitizer|sancov)[A-Za-z0-9_]*" corvaline_runtime_symbols
    "${corvaline_runtime_symbols}")
  list(TRANSFORM corvaline_runtime_symbols STRIP)
  list(REMOVE_DUPLICATES corvaline_runtime_symbols)
  list(LENGTH corvaline_runtime_symbols corvaline_runtime_symbol_count)
  if(corvaline_runtime_symbol_count LESS 100)
    message(FATAL_ERROR "Found ${corvaline_runtime_symbol_count} symbols in the sanitizer runtimes (${corvaline_runtimes})")
  endif()
  list(TRANSFORM corvaline_runtime_symbols PREPEND "--ignore-unresolved-symbol=")
  list(JOIN corvaline_runtime_symbols "\n" corvaline_runtime_symbols)
  file(WRITE "${CMAKE_BINARY_DIR}/sanitizer-runtime-symbols.rsp" "${corvaline_runtime_symbols}\n")
  list(APPEND CORVALINE_NO_UNDEFINED_OPTIONS "-Wl,@${CMAKE_BINARY_DIR}/sanitizer-runtime-symbols.rsp")
endif()

function(_corvaline_has_private_directory source result)
  set(found FALSE)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${source}/*")
  foreach(entry IN LISTS entries)
    get_filename_component(entry_name "${entry}" NAME)
    if(entry_name IN_LIST CORVALINE_PRIVATE_DIRECTORY_NAMES AND IS_DIRECTORY "${entry}")
      set(found TRUE)
      break()
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# Mirrors `source` at `destination` with links, leaving out private directories. A
# directory without private ones below it is a single link; the others are rebuilt
# entry by entry (and watched, so a new entry reconfigures).
function(_corvaline_link_tree source destination private)
  if(NOT private)
    file(CREATE_LINK "${source}" "${destination}" SYMBOLIC)
    return()
  endif()
  _corvaline_has_private_directory("${source}" has_private)
  if(NOT has_private)
    file(CREATE_LINK "${source}" "${destination}" SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY "${destination}")
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${source}" "${source}/*")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${source}/${entry}")
      if(NOT entry IN_LIST CORVALINE_PRIVATE_DIRECTORY_NAMES)
        _corvaline_link_tree("${source}/${entry}" "${destination}/${entry}" TRUE)
      endif()
    else()
      file(CREATE_LINK "${source}/${entry}" "${destination}/${entry}" SYMBOLIC)
    endif()
  endforeach()
endfunction()

# Builds the include root `root` with the given source directories. A listed directory
# that does not exist is a configuration error.
function(_corvaline_include_root root private owner)
  file(REMOVE_RECURSE "${root}")
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}")
      message(FATAL_ERROR "${owner} lists the source directory ${dir}, which does not exist")
    endif()
    get_filename_component(parent "${root}/${dir}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    _corvaline_link_tree("${CMAKE_SOURCE_DIR}/${dir}" "${root}/${dir}" ${private})
  endforeach()
endfunction()

# Every .cpp below the given directories, and whether any of them holds a private directory.
function(_corvaline_directory_sources owner sources_out has_private_out)
  set(sources "")
  set(has_private FALSE)
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}")
      message(FATAL_ERROR "${owner} lists the source directory ${dir}, which does not exist")
    endif()
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${dir_sources})
    _corvaline_has_private_directory("${CMAKE_SOURCE_DIR}/${dir}" dir_has_private)
    if(dir_has_private)
      set(has_private TRUE)
    endif()
  endforeach()
  set(${sources_out} ${sources} PARENT_SCOPE)
  set(${has_private_out} ${has_private} PARENT_SCOPE)
endfunction()

# corvaline_internal_library(NAME DIRS dir... [LINKS lib...] [PRECOMPILE header...])
# A layer of a shared library compiled on its own: its sources (every .cpp below the given
# directories, which may be subdirectories of the library's) see only their own directories and
# the headers of what the layer links, so that the layer cannot reach the rest of the library
# above it. It is never linked by itself: the library that names it in OBJECTS takes its
# objects, and publishes its headers with the library's own.
function(corvaline_internal_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;PRECOMPILE" ${ARGN})
  _corvaline_directory_sources(${name} sources has_private ${ARG_DIRS})
  if(has_private)
    message(FATAL_ERROR "${name}: an internal library has no Internal/ directories of its own")
  endif()
  add_library(${name} OBJECT ${sources})
  set(root "${CORVALINE_INCLUDE_ROOT}/${name}")
  _corvaline_include_root("${root}" FALSE ${name} ${ARG_DIRS})
  target_include_directories(${name} PRIVATE "${root}")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES CORVALINE_INTERNAL_LINKS "${ARG_LINKS}")
  corvaline_compile_options(${name})
  _corvaline_library_unity(${name})
  _corvaline_precompile_headers(${name} ${ARG_PRECOMPILE})
endfunction()

# corvaline_library(NAME DIRS dir... [OBJECTS internal...] [LAYERS lib...] [LINKS lib...]
#                   [PRIVATE_LINKS lib...] [PRECOMPILE header...])
# Declares a shared library whose sources are every .cpp below the given
# directories. LINKS are what its headers include (public), PRIVATE_LINKS what
# only its sources include. The sources of an internal library in OBJECTS are compiled there,
# not here; its objects join this library's, and what it links must be among this library's links.
# A shared library in LAYERS is built from directories below this one's: its sources are its own,
# not this library's, and this library links it (publicly: its headers are among this one's).
# PRECOMPILE names headers that most of its sources include (beside the standard ones that every
# larger library precompiles; see CORVALINE_LIBRARY_PRECOMPILED_HEADERS).
function(corvaline_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;OBJECTS;LAYERS;LINKS;PRIVATE_LINKS;PRECOMPILE" ${ARGN})
  _corvaline_directory_sources(${name} sources has_private ${ARG_DIRS})
  foreach(layer IN LISTS ARG_LAYERS)
    get_target_property(layer_sources ${layer} SOURCES)
    list(REMOVE_ITEM sources ${layer_sources})
    list(APPEND ARG_LINKS ${layer})
  endforeach()
  foreach(internal IN LISTS ARG_OBJECTS)
    get_target_property(internal_sources ${internal} SOURCES)
    list(REMOVE_ITEM sources ${internal_sources})
    get_target_property(internal_links ${internal} CORVALINE_INTERNAL_LINKS)
    foreach(link IN LISTS internal_links)
      if(NOT link IN_LIST ARG_LINKS AND NOT link IN_LIST ARG_PRIVATE_LINKS)
        message(FATAL_ERROR "${name} takes the objects of ${internal}, which links ${link}; ${name} must link it too")
      endif()
    endforeach()
    list(APPEND sources $<TARGET_OBJECTS:${internal}>)
  endforeach()
  add_library(${name} SHARED ${sources})
  set(public_root "${CORVALINE_INCLUDE_ROOT}/${name}")
  _corvaline_include_root("${public_root}" TRUE ${name} ${ARG_DIRS})
  if(has_private)
    set(private_root "${CORVALINE_INCLUDE_ROOT}/${name}.private")
    _corvaline_include_root("${private_root}" FALSE ${name} ${ARG_DIRS})
    target_include_directories(${name} PRIVATE "${private_root}" INTERFACE "${public_root}")
    set_target_properties(${name} PROPERTIES CORVALINE_PRIVATE_INCLUDE_ROOT "${private_root}")
  else()
    target_include_directories(${name} PUBLIC "${public_root}")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  if(CORVALINE_NO_UNDEFINED)
    target_link_options(${name} PRIVATE ${CORVALINE_NO_UNDEFINED_OPTIONS})
  endif()
  corvaline_compile_options(${name})
  _corvaline_library_unity(${name})
  _corvaline_precompile_headers(${name} ${ARG_PRECOMPILE})
endfunction()

set(CORVALINE_TEST_SOURCES_PER_SHARD 6 CACHE STRING "Test sources per CTest shard of a test executable")
set(CORVALINE_TEST_SHARD_TIMEOUT 1200 CACHE STRING "Seconds one CTest shard may take")

# Lets `target` include the Internal/ headers of the given libraries (tests and fuzz targets
# of a library; never another library).
function(corvaline_see_internal_headers target)
  foreach(link IN LISTS ARGN)
    if(TARGET ${link})
      get_target_property(private_root ${link} CORVALINE_PRIVATE_INCLUDE_ROOT)
      if(private_root)
        target_include_directories(${target} PRIVATE "${private_root}")
      endif()
    endif()
  endforeach()
endfunction()

# The main of every test executable: misuse of the concurrency layer fails the running test.
function(_corvaline_test_main)
  if(TARGET CorvalineTestMain)
    return()
  endif()
  add_library(CorvalineTestMain STATIC "${CMAKE_SOURCE_DIR}/Tests/Main/TestMain.cpp")
  target_link_libraries(CorvalineTestMain PUBLIC GTest::gmock GTest::gtest PRIVATE CorvalinePlatformCore)
  corvaline_compile_options(CorvalineTestMain)
  # The precompiled header that every test executable without one of its own reuses: the standard
  # set and GoogleTest, with their inline code compiled once.
  if(CORVALINE_TEST_PRECOMPILED_HEADERS)
    target_precompile_headers(CorvalineTestMain PRIVATE ${CORVALINE_TEST_SHARED_PRECOMPILED_HEADERS})
    _corvaline_precompiled_header_code(CorvalineTestMain)
  endif()
endfunction()

# The fixtures directory for test and benchmark sources: CORVALINE_FIXTURES_DIR is a call,
# and the one source that knows the absolute path is a small library of its own, so that
# no other object's command line names the checkout (the compiler cache then serves
# objects across clones).
# With PRECOMPILED, the target's precompiled header includes the header that declares the call
# (a header given with -include would come before the precompiled one, which g++ then cannot use).
function(corvaline_use_fixtures_directory target)
  cmake_parse_arguments(ARG "PRECOMPILED" "" "" ${ARGN})
  if(NOT TARGET CorvalineFixturesDirectory)
    add_library(CorvalineFixturesDirectory STATIC "${CMAKE_SOURCE_DIR}/Tests/Main/FixturesDirectory.cpp")
    target_compile_definitions(CorvalineFixturesDirectory PRIVATE
      CORVALINE_FIXTURES_PATH="${CMAKE_SOURCE_DIR}/Tests/Fixtures")
    # Its own header, written from the repository root like every include; the checkout is on
    # this one command line already.
    target_include_directories(CorvalineFixturesDirectory PRIVATE "${CMAKE_SOURCE_DIR}")
    corvaline_compile_options(CorvalineFixturesDirectory)
  endif()
  target_link_libraries(${target} PRIVATE CorvalineFixturesDirectory)
  if(NOT ARG_PRECOMPILED)
    target_compile_options(${target} PRIVATE -include "${CORVALINE_FIXTURES_DIRECTORY_HEADER}")
  endif()
  target_compile_definitions(${target} PRIVATE "CORVALINE_FIXTURES_DIR=corvalineFixturesDirectory()")
endfunction()

# corvaline_test(NAME DIRS dir... [SUPPORT_DIRS dir...] [SOURCES file...] LINKS lib... [LABELS label...] [SHARDS n]
#                [COST weight] [PRECOMPILE header...])
# One test executable per library: every .cpp below the given test directories (a
# listed directory may not exist yet), and the SOURCES files (relative to the repository
# root) compiled in as well. Its headers are reached from the repository
# root ("Tests/AutoComplete/AutocompleteTestSupport.h"); it also sees the Internal/
# headers of the libraries it links directly. PRECOMPILE names the headers that most of its batches
# include, written as its sources include them (see CORVALINE_TEST_PRECOMPILED_HEADERS).
function(corvaline_test name)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "DIRS;SUPPORT_DIRS;SOURCES;LINKS;LABELS;PRECOMPILE" ${ARGN})
  set(sources "")
  foreach(file IN LISTS ARG_SOURCES)
    list(APPEND sources "${CMAKE_SOURCE_DIR}/${file}")
  endforeach()
  set(dirs "")
  foreach(dir IN LISTS ARG_DIRS)
    if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}")
      file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
      list(APPEND sources ${dir_sources})
      list(APPEND dirs ${dir})
    endif()
  endforeach()
  # Test-support headers shared with another library's tests: visible, not compiled.
  foreach(dir IN LISTS ARG_SUPPORT_DIRS)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}")
      message(FATAL_ERROR "${name}: support directory ${dir} does not exist")
    endif()
    list(APPEND dirs ${dir})
  endforeach()
  if(NOT sources)
    return()
  endif()
  # What every test may include from the test main's directory ("Tests/Main/SpinWait.h").
  list(APPEND dirs Tests/Main)
  _corvaline_test_main()
  add_executable(${name} ${sources})
  set(root "${CORVALINE_INCLUDE_ROOT}/${name}")
  _corvaline_include_root("${root}" FALSE ${name} ${dirs})
  target_include_directories(${name} PRIVATE "${root}")
  corvaline_see_internal_headers(${name} ${ARG_LINKS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} CorvalineTestMain)
  if(CORVALINE_TEST_PRECOMPILED_HEADERS)
    corvaline_use_fixtures_directory(${name} PRECOMPILED)
  else()
    corvaline_use_fixtures_directory(${name})
  endif()
  corvaline_compile_options(${name})
  corvaline_test_code_options(${name})
  if(CORVALINE_TEST_PRECOMPILED_HEADERS AND ARG_PRECOMPILE)
    set(headers ${CORVALINE_PRECOMPILED_STANDARD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>
      "${CORVALINE_FIXTURES_DIRECTORY_HEADER}")
    foreach(header IN LISTS ARG_PRECOMPILE)
      if(header MATCHES "^<")
        list(APPEND headers "${header}")
      else()
        list(APPEND headers "\"${header}\"")
      endif()
    endforeach()
    target_precompile_headers(${name} PRIVATE ${headers})
    _corvaline_precompiled_header_code(${name})
  elseif(CORVALINE_TEST_PRECOMPILED_HEADERS)
    # A precompiled header holds the code model it was built for, and the test main's is a static
    # library's (position-independent code); an executable that links no Qt would build for a
    # position-independent executable instead.
    target_precompile_headers(${name} REUSE_FROM CorvalineTestMain)
    target_compile_options(${name} PRIVATE -fPIC)
    if(CORVALINE_TEST_PRECOMPILED_HEADER_CODE)
      target_link_options(${name} PRIVATE LINKER:--gc-sections)
    endif()
  endif()
  # CTest runs the executable in shards (GoogleTest's own sharding), each shard one process
  # running its share of the tests. A process per test paid the loader's relocation of the
  # sanitizer-built libraries, about a second of CPU, for every one of thousands of tests.
  # About one shard for every CORVALINE_TEST_SOURCES_PER_SHARD sources, so that the big
  # executables still spread over the cores. Run one test by hand with --gtest_filter.
  # (Counted over the test's own sources, not the library sources a test compiles in.) A few
  # sources whose tests take long say how many shards they need with SHARDS.
  set(test_sources ${sources})
  list(FILTER test_sources INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/Tests/")
  list(LENGTH test_sources source_count)
  if(source_count EQUAL 0)
    set(source_count 1)
  endif()
  math(EXPR shards "(${source_count} + ${CORVALINE_TEST_SOURCES_PER_SHARD} - 1) / ${CORVALINE_TEST_SOURCES_PER_SHARD}")
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  math(EXPR last_shard "${shards} - 1")
  # The standard model's successor index, built by the first test process of a CTest run that
  # installs the model and copied by the others (Tests/Main/SharedSuccessorIndex.h); emptied as
  # each run starts, so that no run reads an index that an older build of the engine wrote.
  set(shared_index "${CMAKE_BINARY_DIR}/Testing/SharedModelIndex")
  get_property(shared_index_reset GLOBAL PROPERTY CORVALINE_SHARED_MODEL_INDEX_RESET)
  if(NOT shared_index_reset)
    set_property(GLOBAL PROPERTY CORVALINE_SHARED_MODEL_INDEX_RESET TRUE)
    add_test(NAME CorvalineSharedModelIndexReset COMMAND "${CMAKE_COMMAND}" -E rm -rf "${shared_index}")
    set_tests_properties(CorvalineSharedModelIndexReset PROPERTIES FIXTURES_SETUP CorvalineSharedModelIndex)
  endif()
  foreach(shard RANGE ${last_shard})
    set(test_name "${name}")
    if(shards GREATER 1)
      math(EXPR shown "${shard} + 1")
      set(test_name "${name}.${shown}of${shards}")
    endif()
    # The sanitizer options are built into the test main.
    add_test(NAME "${test_name}" COMMAND ${name} --gtest_brief=1)
    set_tests_properties("${test_name}" PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};CORVALINE_TEST_SHARED_MODEL_INDEX=${shared_index}"
      FIXTURES_REQUIRED CorvalineSharedModelIndex
      TIMEOUT ${CORVALINE_TEST_SHARD_TIMEOUT})
    if(ARG_LABELS)
      set_tests_properties("${test_name}" PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    # CTest starts the costliest tests first, by the times of earlier runs; a fresh build has
    # none and would start them in the order they are listed, so that a long one started last
    # runs alone at the end. COST is a weight for that first run: higher starts earlier.
    if(ARG_COST)
      set_tests_properties("${test_name}" PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

# corvaline_app_library(NAME DIRS dir... [LINKS lib...] [PRIVATE_LINKS lib...] [PRECOMPILE header...])
# One app's library (Apps/<App>/): a corvaline_library that links no other app's and not the core
# framework above the runtime (CORVALINE_CORE_FRAMEWORK). Its include root holds only its own folder
# and what it links, so an app cannot reach another app's headers; a link to another app's library
# is a configuration error, checked here against the apps declared so far and, once the whole tree
# is read, against all of them.
set(CORVALINE_CORE_FRAMEWORK Corvaline)
function(corvaline_app_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;PRIVATE_LINKS;PRECOMPILE" ${ARGN})
  get_property(apps GLOBAL PROPERTY CORVALINE_APP_LIBRARIES)
  foreach(link IN LISTS ARG_LINKS ARG_PRIVATE_LINKS)
    if(link IN_LIST apps)
      message(FATAL_ERROR "${name} links the app library ${link}; an app links no other app")
    endif()
    if(link STREQUAL CORVALINE_CORE_FRAMEWORK)
      message(FATAL_ERROR "${name} links the core framework ${link}; an app links the runtime below it")
    endif()
  endforeach()
  if(NOT apps)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _corvaline_check_app_links)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVALINE_APP_LIBRARIES ${name})
  corvaline_library(${name} ${ARGN})
endfunction()

function(_corvaline_check_app_links)
  get_property(apps GLOBAL PROPERTY CORVALINE_APP_LIBRARIES)
  foreach(app IN LISTS apps)
    get_target_property(links ${app} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link IN_LIST apps)
        message(FATAL_ERROR "${app} links the app library ${link}; an app links no other app")
      endif()
    endforeach()
  endforeach()
endfunction()
