# ServedImports runs from a folder nginx serves on a loopback port, beside
# the importers and the library LegacyImports' movies.cpp writes: they are
# remote content (the security family's runner; expected lines in its .trace).
find_package(Python3 COMPONENTS Interpreter)
qel_content_extra_movie(imports ServedImports)
set(imports_out ${CMAKE_CURRENT_BINARY_DIR}/content/imports)
add_test(NAME content.imports.ServedImports
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../security/run_served_movie.py
                 $<TARGET_FILE:qel> ${imports_out}/ServedImports.swf ${CMAKE_CURRENT_LIST_DIR}/ServedImports.trace
                 ${imports_out}/ServedImports.out ${imports_out}/lib.swf ${imports_out}/imports-box.swf
                 ${imports_out}/imports-other-domain-template.swf ${imports_out}/imports-blocked-port.swf
                 ${imports_out}/imports-missing-file.swf
                 -- --clock real --seconds 40 --end-on-trace done)
set_tests_properties(content.imports.ServedImports PROPERTIES TIMEOUT 120)
