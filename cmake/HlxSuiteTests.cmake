# The session bus the tests name: none that exists (see below).
set(HLX_TEST_BUS_ENV "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/hlx-test-session-bus")
# Runs at test time (from a CTest include file): lists the tests of one
# GoogleTest program and adds CTest tests that each run a few of its suites,
# or one that runs it whole.
# Starting a large sanitized program (and its GL and audio drivers) costs
# about a CPU-second, and leak-checking it at exit again; one process per
# suite spent a third of a two-core machine's test time on that alone. So
# neighbouring suites share a process until their known time reaches
# `batchSeconds` (a suite that takes longer runs alone), and the test's name
# lists its suites, so `ctest -R <Suite>` still finds each one and a failure
# still names them. `batchSeconds` 0 gives one process per suite, the way to
# measure each suite's time afresh (CTestCostData.txt of such a run, in
# `cmake/suite_costs.txt` as "folder.Suite seconds"). A program whose suites
# are known to take at most `wholeSeconds` in all is one test instead,
# `<folder>.whole`, running the whole program in one process: its tests then
# also run after every test before them, as in a developer's run.
#
# A clean build has no timings of an earlier run, and CTest would start the
# tests in the order they are listed, the long end-to-end ones last, leaving
# one core busy and the other idle at the end: the known times (seconds on a
# loaded two-core machine) are each test's cost, so the longest start first.
set(HLX_SUITE_COST_FILE "${CMAKE_CURRENT_LIST_DIR}/suite_costs.txt")
# A suite missing from the table (a new one) counts as a typical one.
set(HLX_SUITE_DEFAULT_COST 4)
set(HLX_OWN_DISPLAY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../scripts/own-display")
set(HLX_WHOLE_PROGRAM_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../scripts/whole-program")
# Suites that keep pace with the client's frames need a core of their own,
# but running one alone left the rest of the machine idle for its whole
# length (on two cores, one core for a quarter of an hour). Such a suite
# takes enough of the run's job slots (scripts/run-tests starts two a core,
# at least eight) that at most one other test a remaining core runs beside
# it; a run with fewer slots than that runs it alone.
execute_process(COMMAND nproc OUTPUT_VARIABLE _cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _noCores)
if(NOT _noCores EQUAL 0 OR NOT _cores MATCHES "^[0-9]+$")
  set(_cores 1)
endif()
math(EXPR _jobs "${_cores} * 2")
if(_jobs LESS 8)
  set(_jobs 8)
endif()
math(EXPR HLX_NEAR_SERIAL_PROCESSORS "${_jobs} - (${_cores} - 1)")

# One CTest test `name` running `program` with `arguments` (a list); with
# `ownDisplay` on an X server of its own (scripts/own-display).
function(hlx_add_program_test name program workdir arguments cost serial ownDisplay)
  set(_command "${program}" ${arguments})
  if(ownDisplay)
    set(_command bash "${HLX_OWN_DISPLAY_SCRIPT}" ${_command})
  endif()
  # A program run whole runs again only the cases that failed
  # (scripts/whole-program), not all of it.
  if(name MATCHES "\\.whole$")
    set(_command bash "${HLX_WHOLE_PROGRAM_SCRIPT}" ${_command})
  endif()
  add_test("${name}" ${_command})
  # Mesa keeps the shaders it compiled in a cache folder of the build, so the
  # many test processes that draw the same things compile them once. Its
  # software rasteriser would start a thread per core in every test process
  # and wait for all of them each frame: with several suites a core, one
  # thread each draws the tests' small windows sooner. Without a session bus
  # address, SDL's video start has the bus library fork a helper to find
  # one; a sanitized process that already runs worker threads can deadlock
  # in that child's first allocation, so the tests name a bus that is not
  # there and the start goes on at once. HOME is a folder of the build: a
  # client a test starts without a home of its own keeps its stores and
  # settings there, never in the user's own.
  # CTest starts the costliest waiting test that fits the free job slots, so
  # a suite that needs nearly all of them would wait behind the others
  # until the run's end, and run there beside at most one: such suites
  # count as the costliest and start first, one after another.
  set(_order ${cost})
  if(serial)
    math(EXPR _order "${cost} + 100000")
  endif()
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${workdir}" COST ${_order}
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;MESA_SHADER_CACHE_DIR=${workdir}/mesa-shader-cache;LP_NUM_THREADS=1;HOME=${workdir}/home;${HLX_TEST_BUS_ENV}")
  if(serial)
    set_tests_properties("${name}" PROPERTIES PROCESSORS ${HLX_NEAR_SERIAL_PROCESSORS})
  endif()
  # A hung test ends at eight times its known cost (at least five minutes),
  # so a slow or loaded two-core machine does not turn a long suite into a
  # timeout (three times was too little there for the device-reset suites),
  # and at most at HLX_TEST_TIMEOUT_CAP, so that one hang leaves the whole
  # run inside CI's own limit with its summary printed.
  math(EXPR _timeout "${cost} * 8")
  if(_timeout LESS 300)
    set(_timeout 300)
  endif()
  if(_timeout GREATER HLX_TEST_TIMEOUT_CAP)
    set(_timeout ${HLX_TEST_TIMEOUT_CAP})
  endif()
  set_tests_properties("${name}" PROPERTIES TIMEOUT ${_timeout})
endfunction()

# One CTest test running the suites `suites` (a list) of `program`.
function(hlx_add_suite_batch program prefix workdir suites cost serial ownDisplay)
  list(JOIN suites "+" _name)
  list(TRANSFORM suites APPEND ".*")
  list(JOIN suites ":" _filter)
  hlx_add_program_test("${prefix}.${_name}" "${program}" "${workdir}" "--gtest_filter=${_filter}" ${cost} ${serial}
                       ${ownDisplay})
endfunction()

# The tests of `program`: the whole program as one test when its suites are
# known to take at most `wholeSeconds` in all, else batches of suites of up
# to `batchSeconds`.
function(hlx_add_suite_tests program prefix workdir batchSeconds wholeSeconds)
  if(NOT EXISTS "${program}")
    add_test("${prefix}.NOT_BUILT" "${program}")
    return()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}" TIMEOUT 60
    OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    # The listing itself failed: one test that runs the program shows why.
    add_test("${prefix}.LISTING_FAILED" "${program}" --gtest_list_tests)
    return()
  endif()
  if(EXISTS "${HLX_SUITE_COST_FILE}")
    file(STRINGS "${HLX_SUITE_COST_FILE}" _costLines REGEX "^${prefix}\\.")
  endif()
  foreach(_costLine IN LISTS _costLines)
    if(_costLine MATCHES "^${prefix}\\.([^ ]+) ([0-9]+)$")
      set("_cost_${CMAKE_MATCH_1}" ${CMAKE_MATCH_2})
    endif()
  endforeach()
  # The program's suites, their known costs and how each must run.
  set(_suites "")
  set(_total 0)
  set(_anySerial FALSE)
  set(_anyOwnDisplay FALSE)
  string(REPLACE "\n" ";" _lines "${_listing}")
  foreach(_line IN LISTS _lines)
    # Suite lines start in column 0 and end with a dot; a typed or
    # parameterised suite may carry a comment after it.
    if(NOT _line MATCHES "^([^ #][^ ]*)\\.")
      continue()
    endif()
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
    if(NOT DEFINED "_cost_${_suite}")
      set("_cost_${_suite}" ${HLX_SUITE_DEFAULT_COST})
    endif()
    math(EXPR _total "${_total} + ${_cost_${_suite}}")
    # These suites move the display's pointer (and type on its keyboard):
    # no other test's window may stand over the client's, so each gets an X
    # server of its own (nor do they move the pointer of a developer's
    # desktop). They, the game view's suite and the session test click into
    # world frames, and watch an NPC walk, at a pace a loaded machine slows beyond their
    # waits, so they run with at most one other test a remaining core (above).
    # So do the sessions that time the client's answer to a signal or to the
    # server (a client starved by eight others beside a build answered a
    # SIGINT only after 8 to 30 s) and the soak, whose walks go at the pace
    # of the client's frames.
    set("_serial_${_suite}" FALSE)
    set("_ownDisplay_${_suite}" FALSE)
    if(_suite STREQUAL "ClientOnScreen" OR _suite STREQUAL "LoginScreenTest")
      set("_ownDisplay_${_suite}" TRUE)
      set("_serial_${_suite}" TRUE)
      set(_anyOwnDisplay TRUE)
      set(_anySerial TRUE)
    elseif(_suite STREQUAL "GameViewWorld" OR _suite STREQUAL "LocalWorldPlay" OR _suite STREQUAL "HostileWorldSession"
           OR _suite STREQUAL "EffectHandoverSession" OR _suite STREQUAL "SeededWorldSoak")
      set("_serial_${_suite}" TRUE)
      set(_anySerial TRUE)
    endif()
  endforeach()
  if(_total LESS_EQUAL wholeSeconds)
    hlx_add_program_test("${prefix}.whole" "${program}" "${workdir}" "" ${_total} ${_anySerial} ${_anyOwnDisplay})
    return()
  endif()
  set(_batch "")
  set(_batchCost 0)
  foreach(_suite IN LISTS _suites)
    set(_cost ${_cost_${_suite}})
    set(_serial ${_serial_${_suite}})
    set(_ownDisplay ${_ownDisplay_${_suite}})
    if(_serial OR _ownDisplay OR _cost GREATER_EQUAL batchSeconds)
      hlx_add_suite_batch("${program}" "${prefix}" "${workdir}" "${_suite}" ${_cost} ${_serial} ${_ownDisplay})
      continue()
    endif()
    math(EXPR _sum "${_batchCost} + ${_cost}")
    if(NOT "${_batch}" STREQUAL "" AND _sum GREATER batchSeconds)
      hlx_add_suite_batch("${program}" "${prefix}" "${workdir}" "${_batch}" ${_batchCost} FALSE FALSE)
      set(_batch "")
      set(_batchCost 0)
    endif()
    list(APPEND _batch "${_suite}")
    math(EXPR _batchCost "${_batchCost} + ${_cost}")
  endforeach()
  if(NOT "${_batch}" STREQUAL "")
    hlx_add_suite_batch("${program}" "${prefix}" "${workdir}" "${_batch}" ${_batchCost} FALSE FALSE)
  endif()
endfunction()
