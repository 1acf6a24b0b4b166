# The tests' own font configuration, made at configure time:
# <build>/tests/fonts/fonts.conf lists only the fonts of the packages
# scripts/install-deps installs for the tests (linked into
# <build>/tests/fonts/<package>/) and the fonts tests/ installs for itself,
# with the rules of fontconfig's own package and of those font packages, and a
# cache inside the build tree. Other fonts of the machine (a package that
# brings metric-compatible Times or Helvetica stand-ins, the user's fonts)
# change nothing in the tests. CTest gives it to every test as
# FONTCONFIG_FILE (below); a test that names its own configuration keeps it.
# `qel` run by hand keeps the system's fonts.

set(QEL_TEST_FONT_PACKAGES fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-freefont-ttf fonts-tlwg-garuda-ttf)
set(QEL_TEST_FONT_DIR ${CMAKE_BINARY_DIR}/tests/fonts)
set(QEL_TEST_FONTCONFIG ${QEL_TEST_FONT_DIR}/fonts.conf)

function(qel_test_fonts_configure)
  # The links and the cache stay from one configure to the next: the cache
  # is made again only where a folder changed.
  file(MAKE_DIRECTORY ${QEL_TEST_FONT_DIR}/cache)
  set(dirs)
  set(owned_confs)
  find_program(QEL_DPKG_QUERY dpkg-query)
  set(listed FALSE)
  if(QEL_DPKG_QUERY)
    foreach(package fontconfig-config ${QEL_TEST_FONT_PACKAGES})
      execute_process(COMMAND ${QEL_DPKG_QUERY} -L ${package}
                      OUTPUT_VARIABLE files ERROR_QUIET RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        if(NOT package STREQUAL fontconfig-config)
          message(STATUS "tests' fonts: ${package} is not installed (scripts/install-deps test installs it)")
        endif()
        continue()
      endif()
      set(listed TRUE)
      string(REPLACE "\n" ";" files "${files}")
      foreach(f IN LISTS files)
        if(f STREQUAL "")
          continue()
        elseif(f MATCHES "\\.conf$")
          list(APPEND owned_confs ${f})
        elseif(f MATCHES "^/usr/share/fonts/.*\\.(ttf|otf|ttc)$" AND NOT IS_DIRECTORY ${f} AND EXISTS ${f})
          get_filename_component(name ${f} NAME)
          if(NOT EXISTS ${QEL_TEST_FONT_DIR}/${package}/${name})
            file(MAKE_DIRECTORY ${QEL_TEST_FONT_DIR}/${package})
            file(CREATE_LINK ${f} ${QEL_TEST_FONT_DIR}/${package}/${name} SYMBOLIC)
          endif()
          list(APPEND dirs ${QEL_TEST_FONT_DIR}/${package})
        endif()
      endforeach()
    endforeach()
  endif()
  if(NOT listed)
    # No package database: the folders those packages install into.
    foreach(d truetype/dejavu truetype/noto opentype/noto truetype/freefont truetype/tlwg)
      if(IS_DIRECTORY /usr/share/fonts/${d})
        list(APPEND dirs /usr/share/fonts/${d})
      endif()
    endforeach()
  endif()
  list(APPEND dirs ${PROJECT_SOURCE_DIR}/tests/text/engine/fonts-installed)
  list(REMOVE_DUPLICATES dirs)

  # The rules of the enabled configuration files those packages own, in
  # their order; never the user's or the machine's local additions.
  set(includes)
  file(GLOB enabled /etc/fonts/conf.d/*.conf)
  list(SORT enabled)
  foreach(c IN LISTS enabled)
    get_filename_component(name ${c} NAME)
    if(name STREQUAL "50-user.conf" OR name STREQUAL "51-local.conf")
      continue()
    endif()
    file(REAL_PATH ${c} real)
    if(NOT listed OR real IN_LIST owned_confs OR c IN_LIST owned_confs)
      string(APPEND includes "  <include ignore_missing=\"yes\">${real}</include>\n")
    endif()
  endforeach()

  set(dir_lines)
  foreach(d IN LISTS dirs)
    string(APPEND dir_lines "  <dir>${d}</dir>\n")
  endforeach()
  # No aliases of our own: the rules of fontconfig's package give "Times New
  # Roman" and serif Noto Serif, Arial, Helvetica and sans-serif Noto Sans,
  # Courier New and monospace DejaVu Sans Mono among these fonts, as on a
  # machine with only the packages the script installs, and the text
  # engine's device aliases (text/engine/SystemFonts.cpp) keep their place
  # ahead of them.
  file(WRITE ${QEL_TEST_FONTCONFIG}
"<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">
<!-- Made by cmake/QelTestFonts.cmake: the tests' fonts. -->
<fontconfig>
${dir_lines}  <cachedir>${QEL_TEST_FONT_DIR}/cache</cachedir>
${includes}</fontconfig>
")
  # The cache made once here, not by the first tests that run side by side.
  find_program(QEL_FC_CACHE fc-cache)
  if(QEL_FC_CACHE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${QEL_TEST_FONTCONFIG} ${QEL_FC_CACHE}
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endfunction()

# CTest reads this file with the tests' list and runs every test with its
# environment: FONTCONFIG_FILE is the default of every test, and a test's
# own ENVIRONMENT property (a configuration of its own, or none) wins.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/QelTestFonts-ctest.cmake
     "set(ENV{FONTCONFIG_FILE} \"${QEL_TEST_FONTCONFIG}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/QelTestFonts-ctest.cmake)

qel_test_fonts_configure()
