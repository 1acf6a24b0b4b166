# BitmapPixelBound runs with the bitmap pixel bound lowered to 64 MB; with
# no .expected beside it the family does not compile it, so it is compiled
# and registered here.
qel_content_extra_movie(hostile BitmapPixelBound)
add_test(NAME content.hostile.BitmapPixelBound
         COMMAND ${CMAKE_COMMAND} -E env QEL_BITMAP_MEMORY_LIMIT=64
                 ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel>
                 -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/content/hostile/BitmapPixelBound.swf
                 -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/BitmapPixelBound.trace "-DOPTIONS=--frames 3" -DSTATUS=0
                 -DDIR=${CMAKE_CURRENT_LIST_DIR} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/content/hostile/BitmapPixelBound.out
                 -P ${CMAKE_CURRENT_LIST_DIR}/../RunMovie.cmake)

# Peak memory of hostile movies: each runs again under /usr/bin/time and its
# largest resident size must stay below the bound (kilobytes). The
# sanitizer's shadow and quarantine change the figures: only the plain
# build measures. An extra argument names the movie when it is not the
# test's own name.
function(hostile_memory_test name opts env bound)
  set(movie ${name})
  if(ARGC GREATER 4)
    set(movie ${ARGV4})
  endif()
  set(rss ${CMAKE_CURRENT_BINARY_DIR}/content/hostile/${name}.rss)
  add_test(NAME content.hostile.${name}.memory
           COMMAND sh -c "env ${env} /usr/bin/time -f %M -o ${rss} $<TARGET_FILE:qel> --headless --clock virtual ${opts} ${CMAKE_CURRENT_BINARY_DIR}/content/hostile/${movie}.swf > /dev/null && test $(cat ${rss}) -lt ${bound}")
endfunction()
if(NOT QEL_SANITIZE)
  hostile_memory_test(XmlDeepText "--frames 12" "" 200000)
  hostile_memory_test(BitmapPixelBound "--frames 3" QEL_BITMAP_MEMORY_LIMIT=64 150000)
  # Rendered (--png): the cache surfaces of the deep chain stay inside
  # their bound, lowered here to 64 MB and at its 512 MB default.
  hostile_memory_test(CacheDeepChain "--frames 2 --png ${CMAKE_CURRENT_BINARY_DIR}/content/hostile/CacheDeepChain.png"
                      QEL_CACHE_MEMORY_LIMIT=64 200000)
  hostile_memory_test(CacheDeepChainDefault "--frames 2 --png ${CMAKE_CURRENT_BINARY_DIR}/content/hostile/CacheDeepChain.png"
                      "" 600000 CacheDeepChain)
endif()

# A million timers and intervals at the default heap bound: the run ends with
# its last line (status 0) or with the out-of-memory message (status 1), and
# within the kill bound (a collector that spins at the bound never ended).
# The sanitizer build is far slower on it and runs the smaller ManyTimers.
if(NOT QEL_SANITIZE)
  qel_content_extra_movie(hostile MillionTimers)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/content/hostile/MillionTimers)
  add_test(NAME content.hostile.MillionTimers
           COMMAND sh -c "timeout 240 $<TARGET_FILE:qel> --trace --frames 3 ${out}.swf >${out}.out 2>${out}.err; s=$?; cat ${out}.out ${out}.err; if [ $s = 0 ]; then grep -qx intervals ${out}.out; elif [ $s = 1 ]; then grep -q 'out of memory' ${out}.err; else echo status $s; exit 1; fi")
endif()
