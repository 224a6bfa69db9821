# Precompiled headers for a build from scratch on a small machine: the standard library, fmt,
# Bullet, GoogleTest and the engine's core header are parsed once per library instead of once per
# source file (each test file spent about a second on GoogleTest alone). The README's Benchmarks
# section gives the build times with and without.
#
# Off under ccache: ccache does not cache a compile that reads a precompiled header unless it is
# configured to be sloppy about it, and a cached build gains more from the cache.
set(citydrive_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(citydrive_pch_default OFF)
endif()
option(CITYDRIVE_PCH "Precompile the heavy headers (off by default under ccache)" ${citydrive_pch_default})

# citydrive_precompile(target header...). The standard library comes in through the engine's
# header; a longer list of its headers ahead of every file made GCC 12 inline differently and
# report its false out-of-bounds warning inside std::string's operator+.
if(CITYDRIVE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reads code inlined from a precompiled header's libstdc++ as the program's own and
  # reports its known false out-of-bounds copy in std::string's operator+ (GCC bug 105651).
  add_compile_options(-Wno-error=array-bounds -Wno-error=stringop-overflow)
endif()

function(citydrive_precompile target)
  if(CITYDRIVE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The test programs share one precompiled header: the first one made compiles it, the others
# read it.
function(citydrive_precompile_test target)
  if(NOT CITYDRIVE_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY CITYDRIVE_TEST_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <fmt/format.h>
      "${CMAKE_SOURCE_DIR}/platform/core/engine.h" "${CMAKE_SOURCE_DIR}/tests/support/test_world.h")
    set_property(GLOBAL PROPERTY CITYDRIVE_TEST_PCH_OWNER ${target})
  endif()
endfunction()
