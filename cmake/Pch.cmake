# Two precompiled headers for the whole build. tessary_base compiles the heavy headers of the core;
# every other project target built on the core libraries reuses that one artifact instead of
# compiling a copy of its own (a copy costs about as much as a dozen ordinary files). The tests
# reuse a second one, tessary_test_pch: the same headers and the test framework's, which otherwise
# cost each test file about 3.5 s of its compile. Targets that do not build on the core keep none:
# they are compiled without the Boost definitions the headers were made with.
set(TESSARY_PCH_HEADERS
  <string> <vector> <memory> <optional> <functional> <chrono>
  <boost/asio/awaitable.hpp> <boost/asio/io_context.hpp> <boost/json.hpp>)

add_library(tessary_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
target_link_libraries(tessary_test_pch PRIVATE tessary_base GTest::gmock GTest::gtest tessary_warnings)
target_precompile_headers(tessary_test_pch PRIVATE ${TESSARY_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

function(_tessary_targets_below directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _tessary_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tessary_share_precompiled_header)
  _tessary_targets_below(${PROJECT_SOURCE_DIR} targets)
  # A target is on the core when it links tessary_base, or a target that is; repeat until settled.
  set(core tessary_base)
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(target IN LISTS targets)
      if(target IN_LIST core)
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link IN LISTS links)
        if(link IN_LIST core)
          list(APPEND core ${target})
          set(changed TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  foreach(target IN LISTS core)
    get_target_property(type ${target} TYPE)
    if(target STREQUAL "tessary_base" OR target STREQUAL "tessary_test_pch")
      continue()
    endif()
    get_target_property(is_test ${target} TESSARY_TEST)
    if(is_test)
      target_precompile_headers(${target} REUSE_FROM tessary_test_pch)
    elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM tessary_base)
    endif()
  endforeach()
endfunction()
