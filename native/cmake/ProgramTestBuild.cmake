# The program again, in a nested build of its own for tests that drive it: a chosen front
# end, and whatever options the tests need. A test build takes its services' origin at
# start (--service-origin=http://127.0.0.1:PORT, from servers on ports they chose); the
# base addresses it is built with are FRERIN_TEST_NO_SERVICE, so a start without the
# option still calls no outside service.
#
#   frerin_program_test_build(<target> BINARY_DIR <dir> DIST <dist>
#                             [OPTIONS -D...] [DEPENDS <target>...])
#
# Sets <target>_PROGRAM in the caller to the program the build makes.

# A loopback port nothing serves (discard): where a test build's services are until a test names its own.
set(FRERIN_TEST_NO_SERVICE "http://127.0.0.1:9")

function(frerin_program_test_build target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINARY_DIR;DIST" "OPTIONS;DEPENDS")
  set(args
    "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
    "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
    "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
    "-DFRERIN_HOST_TEST_BUILD=ON"
    "-DFRERIN_DIST_DIR=${arg_DIST}"
    "-DFRERIN_SHELL_CONTRACT=${FRERIN_SHELL_CONTRACT}"
    "-DFRERIN_SERVICE_ADDRESSES=${FRERIN_SERVICE_ADDRESSES}"
    ${arg_OPTIONS})
  get_cmake_property(cache_variables CACHE_VARIABLES)
  foreach(variable IN LISTS cache_variables)
    if(variable MATCHES "^FRERIN_[A-Z_]+_BASE$")
      list(APPEND args "-D${variable}=${FRERIN_TEST_NO_SERVICE}")
    elseif(variable STREQUAL "FRERIN_CA_BUNDLE")
      list(APPEND args "-D${variable}=${${variable}}")
    endif()
  endforeach()

  include(ProcessorCount)
  ProcessorCount(jobs)
  if(jobs EQUAL 0)
    set(jobs 4)
  endif()
  set(program "${arg_BINARY_DIR}/src/host/frerin-desktop")
  include(ExternalProject)
  ExternalProject_Add(${target}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${arg_BINARY_DIR}"
    CMAKE_ARGS ${args}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${arg_BINARY_DIR}" --target frerin-desktop --parallel ${jobs}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    DEPENDS ${arg_DEPENDS}
    BUILD_BYPRODUCTS "${program}")
  set(${target}_PROGRAM "${program}" PARENT_SCOPE)
endfunction()
