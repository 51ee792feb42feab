# Runs at test time (from a CTest include file): lists the tests of one
# GoogleTest program and adds one CTest test per suite. A process per suite
# rather than per test keeps the start-up cost of a large sanitized program
# (and of its GL and audio drivers) to a few hundred starts instead of
# thousands, while a failure still names its suite.
#
# A clean build has no timings of an earlier run, and CTest would start the
# suites in the order they are listed, the long end-to-end ones last, leaving
# one core busy and the other idle at the end. The suites known to take
# longest (seconds on a two-core machine, roughly) start first.
set(HLX_SUITE_COSTS
  app.BootEndToEnd=50 text.ShaderPrograms=60 render.GlTest=45 interface.ComponentOperations=35
  app.LauncherLink=25 app.SignIn=20 app.ClientStart=20 render.CapabilityOverrides=18
  app.ClientEndToEnd=18 render.MaterialAtlasTest=14 app.LoginProtocol=14 render.TextureManagerTest=13
  render.SpriteAtlasTest=12 render.SpriteCacheTest=12 net.LauncherTest=12 text.Renderer2DTest=11
  interface.DrawTest=11 app.LoginScreenTest=10 app.MenuEndToEndTest=10)

function(hlx_add_suite_tests program prefix workdir)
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
  string(REPLACE "\n" ";" _lines "${_listing}")
  foreach(_line IN LISTS _lines)
    # Suite lines start in column 0 and end with a dot; a typed or
    # parameterised suite may carry a comment after it.
    if(_line MATCHES "^([^ #][^ ]*)\\.")
      set(_suite "${CMAKE_MATCH_1}")
      add_test("${prefix}.${_suite}" "${program}" "--gtest_filter=${_suite}.*")
      set_tests_properties("${prefix}.${_suite}" PROPERTIES
        WORKING_DIRECTORY "${workdir}" ENVIRONMENT "SDL_AUDIODRIVER=dummy")
      # These suites move the shared display's pointer (and type on its
      # keyboard): no other test's window may stand over the client's.
      if(_suite STREQUAL "ClientOnScreen" OR _suite STREQUAL "LoginScreenTest")
        set_tests_properties("${prefix}.${_suite}" PROPERTIES RUN_SERIAL TRUE)
      endif()
      foreach(_cost IN LISTS HLX_SUITE_COSTS)
        if(_cost MATCHES "^${prefix}\\.${_suite}=([0-9]+)$")
          set_tests_properties("${prefix}.${_suite}" PROPERTIES COST ${CMAKE_MATCH_1})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
