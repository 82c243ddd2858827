include(GoogleTest)
enable_testing()

# The tests' own code is optimised for debugging (-Og) in the optimised build: a third less compile
# time than -O2 for each test file, which is mostly code generation of the test bodies. The code
# under test keeps its -O2, and the benchmarks are not tests.
function(tessary_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
endfunction()

# tessary_test(NAME name LABEL unit|screen|e2e SOURCES ... LIBS ...)
# Tests are registered one per GoogleTest case, discovered when ctest runs, so the build never runs them.
function(tessary_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # One target per label builds just that kind of test: the sanitizer build makes only `unit_tests`.
  if(NOT TARGET ${T_LABEL}_tests)
    add_custom_target(${T_LABEL}_tests)
  endif()
  add_dependencies(${T_LABEL}_tests ${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main tessary_warnings)
  set_property(TARGET ${T_NAME} PROPERTY TESSARY_TEST TRUE)  # compiled with the tests' precompiled header
  tessary_test_optimisation(${T_NAME})
  # Every test has a time limit, so a hung one fails fast instead of eating the run's time: unit and
  # screen cases take at most a few seconds (8 s the longest, a call under the sanitizers). A
  # whole-program test drives a real window with its web processes: it runs alone, so the other
  # tests' load cannot starve it (26 s the longest).
  set(extra TIMEOUT 60)
  if(T_LABEL STREQUAL "screen")
    set(extra TIMEOUT 120)
  elseif(T_LABEL STREQUAL "e2e")
    set(extra RUN_SERIAL TRUE TIMEOUT 180)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "TZ=UTC" ${extra}
    TEST_PREFIX "${T_NAME}.")
endfunction()
