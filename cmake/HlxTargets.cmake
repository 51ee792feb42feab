# Helpers that keep the folder layout and the build in step: a new source file
# joins its folder's library, test program or benchmark without editing CMake.

# Sorts a folder's sources into the unity batches of one target
# (cmake/unity_separate.py): files whose file-local names repeat each other's
# go into different batches, X11 files and HLX_UNITY_ALONE compile alone.
# Further arguments: paths (relative to root) that are no source of the target.
function(hlx_unity_groups target size root folder)
  execute_process(COMMAND ${HLX_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/unity_separate.py ${HLX_UNITY_GROUP_FLAGS}
                          --groups ${size} ${root} ${folder}
                          --alone ${HLX_UNITY_ALONE} ${ARGN}
                  OUTPUT_VARIABLE _lines OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  string(REPLACE "\n" ";" _lines "${_lines}")
  foreach(_line IN LISTS _lines)
    # "group|path"; an empty group compiles the file on its own.
    string(REGEX MATCH "^([^|]*)\\|(.*)$" _match "${_line}")
    if(CMAKE_MATCH_1)
      set_source_files_properties(${root}/${CMAKE_MATCH_2} TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# Sources a unity batch holds. Each batch parses the headers its files share,
# instantiates their templates and emits their inline functions once, which
# for sanitized code is most of a batch's compile time: larger batches cost
# less CPU time in all (a clean build runs on two cores), and a library or
# test program still has several batches for the cores to share.
set(HLX_LIBRARY_UNITY_BATCH 48 CACHE STRING "Library sources compiled together in one unity batch")
set(HLX_TEST_UNITY_BATCH 48 CACHE STRING "Test files compiled together in one unity batch of a test program")

# A folder with no sources yet still gets its static library (from one empty
# file), so targets can name it before its code lands.
function(hlx_library name folder)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/app/main\\.cpp$")
  # *ProcessHooks.cpp files go into hlx_process_hooks instead (see CMakeLists.txt).
  list(FILTER _sources EXCLUDE REGEX "ProcessHooks\\.cpp$")
  if(NOT _sources)
    set(_empty ${CMAKE_BINARY_DIR}/hlx_empty_${name}.cpp)
    if(NOT EXISTS ${_empty})
      file(WRITE ${_empty} "// ${folder}/ has no sources yet\n")
    endif()
    set(_sources ${_empty})
  endif()
  add_library(hlx_${name} STATIC ${_sources})
  set_target_properties(hlx_${name} PROPERTIES UNITY_BUILD ${HLX_UNITY})
  if(HLX_UNITY)
    file(GLOB_RECURSE _not_mine RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*ProcessHooks.cpp ${CMAKE_SOURCE_DIR}/${folder}/main.cpp)
    # The libraries keep the stricter reading of file-local names.
    set(HLX_UNITY_GROUP_FLAGS --conservative)
    hlx_unity_groups(hlx_${name} ${HLX_LIBRARY_UNITY_BATCH} ${CMAKE_SOURCE_DIR} ${folder} ${_not_mine})
  endif()
  target_include_directories(hlx_${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# Suites of one test program share a process up to this many known seconds
# (cmake/HlxSuiteTests.cmake); 0 runs each suite in a process of its own.
set(HLX_SUITE_BATCH_SECONDS 20 CACHE STRING "Known seconds of test suites that share one test process (0: one process per suite)")
# A test program whose suites are known to take at most this many seconds in
# all runs whole, as one CTest test (<folder>.whole): its tests then run after
# one another in one process, as a developer runs the program, so a test that
# depends on what an earlier one left behind (or fails after it) shows.
set(HLX_WHOLE_PROGRAM_SECONDS 2000 CACHE STRING "Known seconds up to which a test program runs whole in one process")
# No test runs longer than this many seconds, whatever its known cost: one
# hang must leave a CI run of 90 minutes room to finish and say which test it
# was. The application's program run whole takes about 26 minutes on a loaded
# two-core machine and starts about 11 minutes into the run (scripts/run-tests),
# so a hang there ends about 56 minutes in.
set(HLX_TEST_TIMEOUT_CAP 2700 CACHE STRING "Longest timeout of any one test, in seconds")
# The test programs defined (folder names; empty: all). A configuration that
# runs only some programs leaves the others out of the build and of CTest.
set(HLX_TEST_FOLDERS "" CACHE STRING "Test program folders to build and run (empty: all)")

# One GoogleTest program per top-level folder.
function(hlx_test_program folder)
  if(HLX_TEST_FOLDERS AND NOT folder IN_LIST HLX_TEST_FOLDERS)
    return()
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${folder}_tests ${_sources})
  # The libraries under test stay instrumented and the program still links
  # the sanitizers' run-time, so every fault of theirs is still reported.
  # The program is still an AddressSanitizer build (HLX_ASAN): its leak
  # suppressions, pinned drivers and allocation hooks hold as before.
  set(_plain "")
  set(_plainDefinitions "")
  if(HLX_SANITIZE AND NOT HLX_SANITIZE_TEST_CODE)
    set(_plain -fno-sanitize=address,undefined)
    set(_plainDefinitions HLX_ASAN=1)
  endif()
  # GCC 12 at -O2 reports reads and writes past a string's inline buffer in
  # its own inlined operator+ chains, and past a small vector in an insert,
  # that do not happen; the sanitized builds check the tests' bounds for real.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND _plain -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  target_compile_options(${folder}_tests PRIVATE ${_plain})
  target_compile_definitions(${folder}_tests PRIVATE ${_plainDefinitions})
  target_link_libraries(${folder}_tests PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  # Test files compile in batches too: each one alone parses the framework
  # and the headers under test again. Files whose file-local names repeat
  # another test file's stay on their own (cmake/unity_separate.py).
  if(HLX_UNITY)
    set_target_properties(${folder}_tests PROPERTIES UNITY_BUILD ON)
    hlx_unity_groups(${folder}_tests ${HLX_TEST_UNITY_BATCH} ${CMAKE_CURRENT_SOURCE_DIR} ${folder})
  endif()
  # The test framework's headers are most of what a test file compiles:
  # they are compiled once, for every test program (a program whose flags
  # differ from the shared header's parses the headers as text instead).
  if(HLX_TEST_PCH)
    if(NOT TARGET hlx_test_pch)
      # A program itself, so its code model (-fPIE) is the test programs'.
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/hlx_test_pch.cpp "// the test framework's precompiled headers\nint main() { return 0; }\n")
      add_executable(hlx_test_pch ${CMAKE_CURRENT_BINARY_DIR}/hlx_test_pch.cpp)
      target_link_libraries(hlx_test_pch PRIVATE GTest::gtest GTest::gmock)
      target_compile_definitions(hlx_test_pch PRIVATE
        HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HLX_BINARY_DIR="${CMAKE_BINARY_DIR}" HLX_PYTHON="${HLX_PYTHON}")
      target_precompile_headers(hlx_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
      target_compile_options(hlx_test_pch PRIVATE ${_plain})
      target_compile_definitions(hlx_test_pch PRIVATE ${_plainDefinitions})
    endif()
    target_precompile_headers(${folder}_tests REUSE_FROM hlx_test_pch)
  endif()
  target_compile_definitions(${folder}_tests PRIVATE
    HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HLX_BINARY_DIR="${CMAKE_BINARY_DIR}" HLX_PYTHON="${HLX_PYTHON}")
  # CTest tests of a few suites each, found when the tests run (see HlxSuiteTests.cmake).
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${folder}_tests_suites.cmake)
  file(GENERATE OUTPUT ${_include} CONTENT
    "set(HLX_TEST_TIMEOUT_CAP ${HLX_TEST_TIMEOUT_CAP})\ninclude(\"${CMAKE_SOURCE_DIR}/cmake/HlxSuiteTests.cmake\")\nhlx_add_suite_tests(\"$<TARGET_FILE:${folder}_tests>\" \"${folder}\" \"${CMAKE_CURRENT_BINARY_DIR}\" ${HLX_SUITE_BATCH_SECONDS} ${HLX_WHOLE_PROGRAM_SECONDS})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
