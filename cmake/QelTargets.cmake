# Helpers that keep each folder's target list in one place: sources are found
# by globbing, so adding a file needs no CMake edit.

set(QEL_WARNINGS -Wall -Wextra)
if(QEL_WERROR)
  list(APPEND QEL_WARNINGS -Werror)
endif()

add_library(qel_options INTERFACE)
target_include_directories(qel_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_compile_options(qel_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:${QEL_WARNINGS}>
  -ffp-contract=off -fno-strict-aliasing)
# In the sanitizer build the test programs' own code (the assertions, the
# fixtures, the writers of test input: targets with QEL_TEST_CODE set) leaves
# out three of the undefined behaviour checks: the dynamic type of each
# polymorphic access (vptr), the alignment and the null check of each
# access. They were a third of each test unit's compile time there. The
# libraries under test keep every check, and a null access still ends in the
# address sanitizer's report. -DQEL_TEST_SANITIZE_ALL=ON checks the test code
# fully too. (After -fsanitize, which would turn them on again.)
option(QEL_TEST_SANITIZE_ALL "The sanitizer build checks the test programs' own code for every kind of undefined behaviour" OFF)
if(QEL_SANITIZE)
  target_compile_options(qel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(NOT QEL_TEST_SANITIZE_ALL)
    target_compile_options(qel_options INTERFACE
      $<$<BOOL:$<TARGET_PROPERTY:QEL_TEST_CODE>>:-fno-sanitize=vptr,alignment,null>)
  endif()
  target_link_options(qel_options INTERFACE -fsanitize=address,undefined)
  # -DQEL_SANITIZE_OPTIMIZE=ON (./run-tests --asan and so CI set it)
  # compiles the code under test (libraries, tools, fuzz targets) at -O1, the
  # test programs' own code staying at -O0: the sanitizer suite then took
  # 1,811 s of processor time instead of 3,140 s, for about a third more
  # compile time of those units. Off by default, for a debugger's sake.
  option(QEL_SANITIZE_OPTIMIZE "The sanitizer build optimises the code under test (-O1)" OFF)
  if(QEL_SANITIZE_OPTIMIZE)
    target_compile_options(qel_options INTERFACE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:QEL_TEST_CODE>>>:-O1>)
  endif()
  # Its programs are linked at a fixed address. Position-independent, each
  # carried relative relocations for every pointer of the sanitizers' data
  # (a description of every global and string), and applying them at start
  # copied most data pages: more than half of a program's start, about 0.1
  # to 0.2 s of processor time for each of the thousands of test processes
  # (qel on a three-frame movie 0.45 s, now 0.23 s).
  target_link_options(qel_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# Fuzz builds instrument every library for coverage, not just the target.
if(QEL_FUZZ)
  target_compile_options(qel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Parsing the standard library's headers was about a third of the compile
# time of a library unit (the units of eight libraries compiled 30 to 40 %
# faster with them precompiled, the light ones too), so the libraries, the
# tools, the fuzz targets and the benchmarks share one precompiled copy of
# the common ones; the test programs' own header carries them too. Only the
# standard library is in it: a change to a header of ours still rebuilds just
# the units that include it. Every target that uses it must keep the compile
# options of qel_options (see the test header below); the definitions of a
# library's own (_7ZIP_ST, QEL_VM_DIAGNOSTICS, ...) do not matter, since no
# standard header reads them. GCC only (clang is stricter about a header made
# with other definitions), and not for fuzzing; this default holds for the
# test header too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QEL_FUZZ)
  set(QEL_PCH_DEFAULT ON)
else()
  set(QEL_PCH_DEFAULT OFF)
endif()
option(QEL_PCH "Libraries, tools, fuzz targets and benchmarks share a precompiled standard library header" ${QEL_PCH_DEFAULT})
set(QEL_STD_PCH_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <string>
  <string_view> <unordered_map> <utility> <vector>)
set(QEL_PCH_LOST_PRAGMAS
  "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
# qel_pch_unit(<target> <file>): the object library of one empty unit that a
# shared precompiled header is made with.
function(qel_pch_unit target file)
  set(unit ${PROJECT_BINARY_DIR}/generated/${file})
  if(NOT EXISTS ${unit})
    file(WRITE ${unit} "// The unit a shared precompiled header is made with.\n")
  endif()
  add_library(${target} OBJECT ${unit})
  target_link_libraries(${target} PRIVATE qel_options)
endfunction()
# qel_std_pch(<target>...): the targets compile with the shared header.
function(qel_std_pch)
  if(NOT QEL_PCH)
    return()
  endif()
  if(NOT TARGET qel_std_pch)
    qel_pch_unit(qel_std_pch StdPch.cpp)
    target_precompile_headers(qel_std_pch PRIVATE ${QEL_STD_PCH_HEADERS})
  endif()
  foreach(t IN LISTS ARGN)
    target_precompile_headers(${t} REUSE_FROM qel_std_pch)
    # As for the test programs: g++ before 13 drops the standard library's
    # silencing of its false bounds warnings in a precompiled header (a
    # build with -DQEL_PCH=OFF, or clang, still reports ours).
    target_compile_options(${t} PRIVATE ${QEL_PCH_LOST_PRAGMAS})
  endforeach()
endfunction()

# A library's sources can compile in batches too (unity build; CI does): the
# headers of ours a library unit parses were about half of its compile time
# (the VM's 80 units: 82 s of processor time alone, 43 s in batches of
# eight). Off by default, so that an edit recompiles one source. Sources
# that open a namespace for the rest of their file compile alone, and so do
# those unity-clashes.py finds (see the test programs below); a clash the
# scan misses shows as a redefinition or ambiguity error in the later
# source of its batch: list that source in QEL_LIBRARY_NO_UNITY.
option(QEL_LIBRARY_UNITY "Compile the libraries' sources in batches" OFF)
set(QEL_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library sources per batch of the unity build")
set(QEL_LIBRARY_NO_UNITY
  avm1/BitmapDataNatives.cpp
  avm1/DateNatives.cpp
  render/stage3d/Stage3DCallRecords.cpp
  text/TextPainter.cpp
)

# qel_library(<target> <folder> [DEPS ...]): one static library per folder
# (sources directly in it; subfolders are libraries of their own).
function(qel_library target dir)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC qel_options ${Q_DEPS})
    qel_std_pch(${target})
    if(QEL_LIBRARY_UNITY AND QEL_PYTHON)
      # In named groups, so that sources added later (generated tables,
      # subfolders) compile alone.
      qel_unity(${target} GROUPS ${QEL_LIBRARY_UNITY_BATCH} ${srcs})
    endif()
  else()
    # A folder without sources yet is still a library of its own (one empty
    # unit), so the build lists every subsystem and dependants link against
    # it unchanged once its sources land.
    set(empty ${PROJECT_BINARY_DIR}/generated/EmptyLibrary.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// The one unit of a library whose folder has no sources yet.\n")
    endif()
    add_library(${target} STATIC ${empty})
    target_link_libraries(${target} PUBLIC qel_options ${Q_DEPS})
  endif()
endfunction()

# The test framework's header is most of the parsing of every test source
# (about 1.7 s of each unit's 2 to 5 s in the optimised build), so the test
# programs share one precompiled copy of it (on by default where QEL_PCH
# is). Every test program must keep the compile options of
# qel_options: g++ does not check them against the header's and can fail
# inside the compiler on a header made with other optimisation flags.
option(QEL_TEST_PCH "Test programs share a precompiled test framework header" ${QEL_PCH_DEFAULT})
# In the optimised build the test programs' own code (and so the shared
# header) is compiled at -O1: the libraries under test keep -O2, and the
# second level of optimisation over the assertion-heavy test bodies was about
# a quarter of each test unit's compile time.
set(QEL_TEST_OPTIMIZE "$<$<CONFIG:Release>:-O1>")
macro(qel_test_pch)
  if(NOT TARGET qel_test_pch)
    qel_pch_unit(qel_test_pch TestPch.cpp)
    set_target_properties(qel_test_pch PROPERTIES QEL_TEST_CODE ON)
    target_link_libraries(qel_test_pch PRIVATE GTest::gtest)
    target_compile_options(qel_test_pch PRIVATE ${QEL_TEST_OPTIMIZE})
    target_precompile_headers(qel_test_pch PRIVATE <gtest/gtest.h> ${QEL_STD_PCH_HEADERS})
  endif()
endmacro()

# The test programs' sources compile in batches (unity build): a test unit's
# own code is small beside the project headers it parses, which were most of
# the test programs' compile time. Batches of a few sources keep both cores
# of a small machine busy. A source that defines a name at namespace scope
# which an earlier source of its program defines too would collide with it:
# unity-clashes.py finds those when CMake configures and they compile alone.
# A clash the scan misses shows as a redefinition error; list that source in
# QEL_TEST_NO_UNITY (by its path in the checkout).
option(QEL_TEST_UNITY "Compile the test programs' sources in batches" ON)
set(QEL_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per batch of the unity build")
set(QEL_TEST_NO_UNITY
)
find_program(QEL_PYTHON NAMES python3)
if(NOT QEL_PYTHON)
  set(QEL_TEST_UNITY OFF)
endif()

# qel_unity(<target> [GROUPS] <batch> <source>...): the target's sources
# compile in batches, those that clash with an earlier one of them alone.
# GROUPS: only the sources named are batched (into groups of <batch>).
function(qel_unity target batch)
  set(groups OFF)
  if(batch STREQUAL "GROUPS")
    set(groups ON)
    list(POP_FRONT ARGN batch)
  endif()
  set(srcs ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(groups)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  endif()
  # g++ takes the sources a batch includes for headers and warns that their
  # fixtures in unnamed namespaces are bases of the tests' classes.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  list(SORT srcs)
  set(scan_options)
  if(groups)
    set(scan_options --using-alone)
  endif()
  execute_process(COMMAND ${QEL_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/unity-clashes.py ${scan_options} ${srcs}
                  OUTPUT_VARIABLE alone OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" alone "${alone}")
  set(n 0)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(src IN_LIST alone OR rel IN_LIST QEL_TEST_NO_UNITY OR rel IN_LIST QEL_LIBRARY_NO_UNITY)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(groups)
      math(EXPR g "${n} / ${batch}")
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${target}_${g})
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
endfunction()

# qel_test(<name> <folder> [DEPS ...] [PROPERTIES ...]): one GoogleTest program
# per test folder, each case registered with CTest (with the test properties
# given).
function(qel_test name dir)
  cmake_parse_arguments(Q "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE qel_testsupport ${Q_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(test_${name} PRIVATE ${QEL_TEST_OPTIMIZE})
  set_target_properties(test_${name} PROPERTIES QEL_TEST_CODE ON)
  if(QEL_TEST_PCH)
    qel_test_pch()
    target_precompile_headers(test_${name} REUSE_FROM qel_test_pch)
    # g++ before 13 drops the diagnostic pragmas of a precompiled header, so
    # the standard library's own silencing of false bounds warnings in its
    # string code is lost: the test programs silence the same ones.
    target_compile_options(test_${name} PRIVATE ${QEL_PCH_LOST_PRAGMAS})
  endif()
  if(QEL_TEST_UNITY)
    qel_unity(test_${name} ${QEL_TEST_UNITY_BATCH} ${srcs})
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                       PROPERTIES TIMEOUT 600 ${Q_PROPERTIES})
endfunction()
