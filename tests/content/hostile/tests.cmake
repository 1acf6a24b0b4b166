# Peak memory of hostile movies: each runs again under /usr/bin/time and its
# largest resident size must stay below the bound (kilobytes). The
# sanitizer's shadow and quarantine change the figures: only the plain
# build measures.
if(NOT QEL_SANITIZE)
  # name | qel options | environment | bound
  foreach(entry "XmlDeepText|--frames 1||200000")
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 opts)
    list(GET fields 2 env)
    list(GET fields 3 bound)
    set(rss ${CMAKE_CURRENT_BINARY_DIR}/content/hostile/${name}.rss)
    add_test(NAME content.hostile.${name}.memory
             COMMAND sh -c "env ${env} /usr/bin/time -f %M -o ${rss} $<TARGET_FILE:qel> --headless --clock virtual ${opts} ${CMAKE_CURRENT_BINARY_DIR}/content/hostile/${name}.swf > /dev/null && test $(cat ${rss}) -lt ${bound}")
  endforeach()
endif()
