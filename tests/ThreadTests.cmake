# The thread build of the test suite (HLX_TSAN): the suites that run requests
# on the real asset worker pool (poll, cancel and finish with 1 and 6 workers,
# model builds, animation data and the bake tasks of its skeletal clips on the
# thread pool, location models, scene builds, map-square scenes and the
# freeing of released models' meshes), the visible-node collection of several
# views at once and the render-item slices on the thread pool, and the fixed
# pools' per-thread slot stacks those jobs take their objects from, as one program
# under ThreadSanitizer. scripts/run-tests builds only
# this program of the thread configuration and runs it after the main suite,
# so the list stays short: what runs jobs on the workers, nothing else.
set(HLX_THREAD_TEST_SOURCES
  core/memory_fixed_pool_test.cpp
  assets/asset_pool_load_test.cpp
  assets/asset_pool_status_test.cpp
  assets/asset_pool_threads_test.cpp
  assets/asset_worker_role_test.cpp
  model/model_build_request_test.cpp
  model/item_model_requests_test.cpp
  model/definition_model_requests_test.cpp
  model/model_release_queue_test.cpp
  anim/animation_asset_set_test.cpp
  anim/animation_bake_task_test.cpp
  world/location_model_request_test.cpp
  world/scene_build_request_test.cpp
  world/map_square_scene_request_test.cpp
  world/test_world_build_test.cpp
  world/asset_request_cancel_test.cpp
  world/view_helpers_test.cpp
  scene/render_item_nodes_test.cpp
  lighting/visible_nodes_test.cpp)
list(TRANSFORM HLX_THREAD_TEST_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_executable(thread_tests ${HLX_THREAD_TEST_SOURCES})
target_link_libraries(thread_tests PRIVATE hlx_world hlx_lighting GTest::gtest GTest::gtest_main)
target_compile_definitions(thread_tests PRIVATE
  HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HLX_BINARY_DIR="${CMAKE_BINARY_DIR}" HLX_PYTHON="${HLX_PYTHON}")
if(HLX_UNITY)
  # The folders' own batches: files whose file-local names repeat stay apart.
  set_target_properties(thread_tests PROPERTIES UNITY_BUILD ON)
  foreach(_folder core assets model anim world scene lighting)
    hlx_unity_groups(thread_tests 16 ${CMAKE_CURRENT_SOURCE_DIR} ${_folder})
  endforeach()
endif()
# Mesa's software rasteriser draws on the calling thread (LP_NUM_THREADS=0):
# its own threads are not instrumented and would only report the driver.
# The drawing of the built squares is the main thread's alone: left to the main suite.
# So are the pools' exit tests, which fork a child of a threaded process.
add_test(NAME thread.asset_workers COMMAND thread_tests --gtest_filter=-TestWorldGlTest.*:FixedPoolDeathTest.*)
set_tests_properties(thread.asset_workers PROPERTIES LABELS thread WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  ENVIRONMENT "SDL_AUDIODRIVER=dummy;LP_NUM_THREADS=0;HOME=${CMAKE_CURRENT_BINARY_DIR}/home;MESA_SHADER_CACHE_DIR=${CMAKE_CURRENT_BINARY_DIR}/mesa-shader-cache;TSAN_OPTIONS=second_deadlock_stack=1;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/hlx-test-session-bus")
