# Helpers that keep the folder layout and the build in step: a new source file
# joins its folder's library, test program or benchmark without editing CMake.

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
  set_target_properties(hlx_${name} PROPERTIES UNITY_BUILD ${HLX_UNITY} UNITY_BUILD_BATCH_SIZE 16)
  # Files whose file-local names repeat another file's stay translation units
  # of their own in a unity build.
  foreach(_separate IN LISTS HLX_UNITY_SEPARATE)
    if(_separate MATCHES "^${folder}/")
      set_source_files_properties(${CMAKE_SOURCE_DIR}/${_separate} TARGET_DIRECTORY hlx_${name}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_include_directories(hlx_${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# One GoogleTest program per top-level folder.
function(hlx_test_program folder)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${folder}_tests ${_sources})
  target_link_libraries(${folder}_tests PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  # The test framework's headers are most of what a test file compiles.
  if(HLX_TEST_PCH)
    target_precompile_headers(${folder}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_compile_definitions(${folder}_tests PRIVATE
    HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HLX_BINARY_DIR="${CMAKE_BINARY_DIR}" HLX_PYTHON="${HLX_PYTHON}")
  gtest_discover_tests(${folder}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endfunction()
