include(GoogleTest)

# matrix_left_out(TARGET REASON): TARGET cannot be built in this tree (a
# library it needs is missing, as in the cross tree); the top level names
# every one so left out, with its reason, in one configure line.
function(matrix_left_out target reason)
  set_property(GLOBAL APPEND PROPERTY MATRIX_LEFT_OUT "${target} (${reason})")
endfunction()

# matrix_unit_tests(NAME "LIBS" "PREFIX" SOURCES...): one GoogleTest
# executable, its tests registered with CTest as PREFIX + suite.test under
# the label "unit".
function(matrix_unit_tests tname libs prefix)
  add_executable(${tname} ${ARGN})
  target_link_libraries(${tname} PRIVATE ${libs} gmock gtest_main)
  # Suites named *UnitPorts* use the unit's fixed TCP/UDP ports (9734,
  # 9737): they never run beside each other.
  gtest_discover_tests(${tname}
    TEST_FILTER "-*UnitPorts*"
    TEST_PREFIX "${prefix}"
    PROPERTIES LABELS unit
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST)
  gtest_discover_tests(${tname}
    TEST_FILTER "*UnitPorts*"
    TEST_PREFIX "${prefix}"
    PROPERTIES LABELS unit RESOURCE_LOCK unit_ports
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST)
endfunction()

# matrix_module(NAME [TESTS_TOGETHER] [TEST_PREFIX p] [DIRS d...] [DEPS ...]
#               [TEST_DEPS ...]):
# a static library of every .cpp in the DIRS (default: this folder)
# except tests (*_test.cpp), fuzz targets (*_fuzz.cpp), benchmarks and
# program entry points (*_main.cpp); plus one unit-test executable of the
# *_test.cpp in each of them, registered with CTest under the label "unit".
# TESTS_TOGETHER builds the tests of all DIRS into one executable, NAME_tests;
# TEST_PREFIX starts the CTest names of the module's tests.
function(matrix_module name)
  cmake_parse_arguments(M "TESTS_TOGETHER" "TEST_PREFIX" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  if(NOT M_DIRS)
    set(M_DIRS .)
  endif()
  set(srcs)
  foreach(d ${M_DIRS})
    file(GLOB dsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${dsrcs})
  endforeach()
  set(lib_srcs)
  set(test_srcs)
  foreach(f ${srcs})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_srcs ${f})
    elseif(NOT f MATCHES "(_fuzz|_main)\\.cpp$")
      list(APPEND lib_srcs ${f})
    endif()
  endforeach()
  if(lib_srcs)
    add_library(${name} STATIC ${lib_srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(M_DEPS)
    if(lib_srcs)
      target_link_libraries(${name} PUBLIC ${M_DEPS})
    else()
      target_link_libraries(${name} INTERFACE ${M_DEPS})
    endif()
  endif()
  set(together)
  foreach(d ${M_DIRS})
    file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_test.cpp)
    if(M_TESTS_TOGETHER)
      list(APPEND together ${tsrcs})
    elseif(tsrcs)
      if(d STREQUAL ".")
        set(tname ${name}_tests)
      else()
        string(REPLACE "/" "_" dname ${d})
        set(tname ${dname}_tests)
      endif()
      matrix_unit_tests(${tname} "${name};${M_TEST_DEPS}" "${M_TEST_PREFIX}" ${tsrcs})
    endif()
  endforeach()
  if(together)
    matrix_unit_tests(${name}_tests "${name};${M_TEST_DEPS}" "${M_TEST_PREFIX}" ${together})
  endif()
endfunction()

# matrix_fuzzer(NAME SOURCE DEPS...): a libFuzzer target, built only when
# BUILD_FUZZERS is on (clang with -fsanitize=fuzzer). Its seed inputs, if
# any, are the files of the folder beside SOURCE named after it with
# "_seeds" for ".cpp"; fuzz-seeds/NAME in the build tree links to them.
function(matrix_fuzzer name source)
  if(BUILD_FUZZERS)
    string(REGEX REPLACE "\\.cpp$" "_seeds" seeds ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    if(IS_DIRECTORY ${seeds})
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-seeds)
      file(CREATE_LINK ${seeds} ${CMAKE_BINARY_DIR}/fuzz-seeds/${name} SYMBOLIC)
    endif()
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${name})
  endif()
endfunction()

# without_gnu12_insert_warnings(SOURCES...): g++ 12 at -O2 warns of a
# memcpy out of bounds (-Warray-bounds, and once that is off
# -Wstringop-overread) inside std::vector::insert on a vector built from a
# brace list: a false positive of that compiler. Silence those two warnings,
# for that compiler, in the named files of the calling folder only.
function(without_gnu12_insert_warnings)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_source_files_properties(${ARGN} PROPERTIES
      COMPILE_OPTIONS "-Wno-array-bounds;-Wno-stringop-overread")
  endif()
endfunction()
