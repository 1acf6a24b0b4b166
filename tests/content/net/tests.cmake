# SendToUrl runs against a loopback HTTP peer of its runner
# (run_send_to_url.py; the expected lines are in SendToUrl.trace).
find_package(Python3 COMPONENTS Interpreter)
qel_content_extra_movie(net SendToUrl)
set(send_to_url_peak "")
if(QEL_SANITIZE)
  set(send_to_url_peak --no-peak)
endif()
add_test(NAME content.net.SendToUrl
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_send_to_url.py
                 $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/net/SendToUrl.swf
                 ${CMAKE_CURRENT_LIST_DIR}/SendToUrl.trace ${CMAKE_CURRENT_BINARY_DIR}/content/net/SendToUrl.out ${send_to_url_peak})
set_tests_properties(content.net.SendToUrl PROPERTIES TIMEOUT 150)
# LibraryCache runs with a signed library cache its runner seeds.
qel_content_extra_movie(net LibraryCache)
add_test(NAME content.net.LibraryCache
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_library_cache.py
                 $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/net/LibraryCache.swf
                 ${CMAKE_CURRENT_LIST_DIR}/LibraryCache.trace ${CMAKE_CURRENT_BINARY_DIR}/content/net/LibraryCache.out)
