# The program again, in a nested build of its own for tests that drive it: a chosen front
# end, every relay base address on one loopback origin, and whatever options the tests need.
#
#   frerin_program_test_build(<target> BINARY_DIR <dir> DIST <dist> SERVICE_ORIGIN <origin>
#                             [OPTIONS -D...] [DEPENDS <target>...])
#
# Sets <target>_PROGRAM in the caller to the program the build makes.
function(frerin_program_test_build target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINARY_DIR;DIST;SERVICE_ORIGIN" "OPTIONS;DEPENDS")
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
      list(APPEND args "-D${variable}=${arg_SERVICE_ORIGIN}")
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

# A loopback port of this build tree's own (the base plus `offset`), below the ephemeral
# range: two checkouts' test runs on one machine do not meet on a port.
function(frerin_tree_port out offset)
  string(MD5 hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${hash}" 0 4 hex)
  math(EXPR port "0x${hex} % 4000 * 5 + 10000 + ${offset}" OUTPUT_FORMAT DECIMAL)
  set(${out} ${port} PARENT_SCOPE)
endfunction()
