# Building ABC blocks from script sources at build time.
#
# qel_abc_block(NAME <name>
#               SOURCES <file.as>...              # relative to the current source dir
#               OUTPUT <file.abc>                 # relative to the current binary dir
#               [IMPORTS <file.abc>...]           # blocks whose definitions the sources use
#               [DEPENDS <target-or-file>...]     # e.g. the target of an imported block
#               [SWF <file.swf> [SWF_VERSION <n>] [CWS] [DOCUMENT_CLASS <name>]]
#               [NATIVE_HEADER <file.h> NATIVE_SOURCE <file.cpp>
#                [NATIVE_HEADER_INCLUDE <path>]   # how the source includes the header
#                [NATIVE_INCLUDES <header>...] [NATIVE_USINGS <namespace>...]
#                [URIS <versioned package uri>...]])
#
# Runs qelc (and nativegen for the native tables) with the sources, the
# imports and the tools themselves as dependencies, so a change to one .as
# file rebuilds only the blocks that list it and what depends on their
# outputs. Creates the target qel_abc_<name> and sets <name>_ABC (and
# <name>_SWF, <name>_NATIVE_SOURCE, <name>_NATIVE_HEADER when asked) in the
# caller's scope; add <name>_NATIVE_SOURCE to a library to compile the tables.
# QEL_SHARED_DATA_FROM=<plain build tree of this checkout>: the script blocks
# and test movies are data whose bytes do not depend on how this tree is
# compiled, so a tree that names a finished plain tree (the sanitizer tree
# of CI, beside the release tree) copies each one that tree has made in
# place of compiling the block or building and running the movie's writer
# again. Only for two trees built from one checkout in one go: a copy is as
# current as the plain tree it comes from.
set(QEL_SHARED_DATA_FROM "" CACHE PATH "A finished plain build tree of this checkout whose script blocks and test movies this tree copies")
if(QEL_SHARED_DATA_FROM)
  get_filename_component(QEL_SHARED_DATA_FROM "${QEL_SHARED_DATA_FROM}" ABSOLUTE)
  set(shared_home "")
  if(EXISTS ${QEL_SHARED_DATA_FROM}/CMakeCache.txt)
    file(STRINGS ${QEL_SHARED_DATA_FROM}/CMakeCache.txt shared_home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    string(REPLACE "CMAKE_HOME_DIRECTORY:INTERNAL=" "" shared_home "${shared_home}")
  endif()
  if(NOT shared_home STREQUAL PROJECT_SOURCE_DIR)
    message(FATAL_ERROR "QEL_SHARED_DATA_FROM=${QEL_SHARED_DATA_FROM} is not a build tree of ${PROJECT_SOURCE_DIR}")
  endif()
  if(QEL_SHARED_DATA_FROM STREQUAL PROJECT_BINARY_DIR)
    message(FATAL_ERROR "QEL_SHARED_DATA_FROM names this tree itself")
  endif()
endif()

# qel_data_command(OUTPUT <file>... <the rest of add_custom_command>): the
# command that makes test data (a block, a movie, a sound file). Under
# QEL_SHARED_DATA_FROM, when the plain tree holds every output, they are
# copied from there instead and the command, with what it depends on, is
# left out. Sets QEL_DATA_SHARED in the caller's scope (ON when copied).
# Only for commands that name every file they write (the content families'
# movie writers also leave sound and video files beside their movies, so
# they run in every tree).
function(qel_data_command)
  set(outputs)
  set(in_outputs OFF)
  foreach(a IN LISTS ARGN)
    if(a STREQUAL "OUTPUT")
      set(in_outputs ON)
    elseif(a MATCHES "^(COMMAND|DEPENDS|COMMENT|VERBATIM|WORKING_DIRECTORY|BYPRODUCTS|MAIN_DEPENDENCY|IMPLICIT_DEPENDS|USES_TERMINAL|DEPFILE|JOB_POOL|COMMAND_EXPAND_LISTS)$")
      set(in_outputs OFF)
    elseif(in_outputs)
      get_filename_component(abs "${a}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
      list(APPEND outputs "${abs}")
    endif()
  endforeach()
  set(copies)
  set(sources)
  if(QEL_SHARED_DATA_FROM AND outputs)
    foreach(o IN LISTS outputs)
      file(RELATIVE_PATH rel ${PROJECT_BINARY_DIR} ${o})
      set(from ${QEL_SHARED_DATA_FROM}/${rel})
      if(rel MATCHES "^\\.\\." OR NOT EXISTS ${from})
        set(sources)
        break()
      endif()
      list(APPEND sources ${from})
      list(APPEND copies COMMAND cp ${from} ${o})
    endforeach()
  endif()
  if(sources)
    list(GET outputs 0 first)
    file(RELATIVE_PATH rel ${PROJECT_BINARY_DIR} ${first})
    add_custom_command(OUTPUT ${outputs} ${copies} DEPENDS ${sources}
                       COMMENT "Copying ${rel} from the plain tree" VERBATIM)
    set(QEL_DATA_SHARED ON PARENT_SCOPE)
  else()
    add_custom_command(${ARGN})
    set(QEL_DATA_SHARED OFF PARENT_SCOPE)
  endif()
endfunction()

# qel_data_writer(<target>...): programs that only write test data; a tree
# that copies its data from a plain tree builds them only when a command
# that was not copied still needs them.
function(qel_data_writer)
  if(QEL_SHARED_DATA_FROM)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

function(qel_abc_block)
  cmake_parse_arguments(A "CWS;DEBUG"
    "NAME;OUTPUT;SWF;SWF_VERSION;DOCUMENT_CLASS;NATIVE_HEADER;NATIVE_SOURCE;NATIVE_HEADER_INCLUDE"
    "SOURCES;IMPORTS;DEPENDS;NATIVE_INCLUDES;NATIVE_USINGS;URIS" ${ARGN})
  if(NOT A_NAME OR NOT A_SOURCES OR NOT A_OUTPUT)
    message(FATAL_ERROR "qel_abc_block needs NAME, SOURCES and OUTPUT")
  endif()
  if((A_NATIVE_HEADER AND NOT A_NATIVE_SOURCE) OR (A_NATIVE_SOURCE AND NOT A_NATIVE_HEADER))
    message(FATAL_ERROR "qel_abc_block(${A_NAME}): NATIVE_HEADER and NATIVE_SOURCE go together")
  endif()

  set(sources)
  foreach(s IN LISTS A_SOURCES)
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${abs}")
  endforeach()
  set(imports)
  set(import_args)
  foreach(i IN LISTS A_IMPORTS)
    get_filename_component(abs "${i}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND imports "${abs}")
    list(APPEND import_args -import "${abs}")
  endforeach()
  get_filename_component(abc "${A_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(abc_dir "${abc}" DIRECTORY)

  set(outputs "${abc}")
  set(swf_args)
  if(A_SWF)
    get_filename_component(swf "${A_SWF}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND outputs "${swf}")
    list(APPEND swf_args --swf "${swf}")
    if(A_SWF_VERSION)
      list(APPEND swf_args --swf-version ${A_SWF_VERSION})
    endif()
    if(A_CWS)
      list(APPEND swf_args --cws)
    endif()
    if(A_DOCUMENT_CLASS)
      list(APPEND swf_args --document-class ${A_DOCUMENT_CLASS})
    endif()
    set(${A_NAME}_SWF "${swf}" PARENT_SCOPE)
  endif()

  # DEBUG: debugfile, debugline and register names in every body (qelc -g).
  set(debug_args)
  if(A_DEBUG)
    set(debug_args -g)
  endif()
  qel_data_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${abc_dir}"
    COMMAND $<TARGET_FILE:${QEL_BLOCK_COMPILER}> -o "${abc}" ${debug_args} ${swf_args} ${import_args} ${sources}
    DEPENDS ${QEL_BLOCK_COMPILER} ${sources} ${imports} ${A_DEPENDS}
    COMMENT "Compiling script block ${A_NAME}"
    VERBATIM)
  set(target_outputs ${outputs})

  if(A_NATIVE_HEADER)
    get_filename_component(hdr "${A_NATIVE_HEADER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(src "${A_NATIVE_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_filename_component(hdr_dir "${hdr}" DIRECTORY)
    get_filename_component(src_dir "${src}" DIRECTORY)
    set(native_args --abc "${abc}" --name ${A_NAME} --header "${hdr}" --source "${src}")
    if(A_NATIVE_HEADER_INCLUDE)
      list(APPEND native_args --header-include "${A_NATIVE_HEADER_INCLUDE}")
    endif()
    foreach(x IN LISTS A_NATIVE_INCLUDES)
      list(APPEND native_args --include "${x}")
    endforeach()
    foreach(x IN LISTS A_NATIVE_USINGS)
      list(APPEND native_args --using "${x}")
    endforeach()
    foreach(x IN LISTS A_URIS)
      list(APPEND native_args --uri "${x}")
    endforeach()
    # nativegen leaves unchanged outputs untouched, so an edit that does not
    # change the tables recompiles nothing downstream.
    # Not copied from a plain tree: the tables name their header by its
    # path in the tree.
    add_custom_command(
      OUTPUT "${hdr}" "${src}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${hdr_dir}" "${src_dir}"
      COMMAND $<TARGET_FILE:nativegen> ${native_args}
      DEPENDS nativegen "${abc}"
      COMMENT "Generating native tables of ${A_NAME}"
      VERBATIM)
    list(APPEND target_outputs "${hdr}" "${src}")
    set(${A_NAME}_NATIVE_HEADER "${hdr}" PARENT_SCOPE)
    set(${A_NAME}_NATIVE_SOURCE "${src}" PARENT_SCOPE)
  endif()

  add_custom_target(qel_abc_${A_NAME} DEPENDS ${target_outputs})
  set(${A_NAME}_ABC "${abc}" PARENT_SCOPE)
endfunction()

# The compiler the blocks are built with. The sanitizer build compiles
# hundreds of blocks, and each run of a sanitized qelc took 15 to 25 times as
# long as an optimised one (most of it reading the imported built-in blocks):
# there the blocks are compiled by a plain copy of qelc, while the tests still
# run the sanitized qelc and its library.
set(QEL_BLOCK_COMPILER qelc)
if(QEL_SANITIZE AND TARGET qelc)
  file(GLOB qelc_plain_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/qelc/*.cpp)
  add_executable(qelc_plain ${qelc_plain_srcs})
  target_include_directories(qelc_plain PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(qelc_plain PRIVATE ${QEL_WARNINGS} -O1 -g0 -ffp-contract=off -fno-strict-aliasing)
  target_link_libraries(qelc_plain PRIVATE ZLIB::ZLIB)
  set(QEL_BLOCK_COMPILER qelc_plain)
endif()
# The plain compiler the tests compile their programs with: a tree that
# copies its blocks takes the plain tree's own, and builds its copy only
# for a block that plain tree did not make.
set(QEL_PLAIN_QELC $<TARGET_FILE:${QEL_BLOCK_COMPILER}>)
if(QEL_SHARED_DATA_FROM AND EXISTS ${QEL_SHARED_DATA_FROM}/bin/qelc)
  set(QEL_PLAIN_QELC ${QEL_SHARED_DATA_FROM}/bin/qelc)
  if(TARGET qelc_plain)
    qel_data_writer(qelc_plain)
  endif()
endif()

