# Timeline video made by ffmpeg's SWF muxer (which takes Sorenson and screen
# video, not its second version), played by qel and compared frame
# by frame with ffmpeg's decode (check_frames.py).
foreach(entry "Sorenson;-c:v;flv1;-q:v;3;-g;5" "Screen;-c:v;flashsv;-g;4")
  list(GET entry 0 name)
  list(SUBLIST entry 1 -1 codec)
  add_test(NAME content.video.Timeline${name}
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_frames.py $<TARGET_FILE:qel>
                   ${CMAKE_CURRENT_BINARY_DIR}/content/video/Timeline${name} ${codec})
endforeach()
# The same timeline driven back and forth by a script (TimelineSeek.as):
# every picture against plain play's picture of the frame the playhead is
# on, Sorenson with one key frame only and with a key frame every fourth,
# and screen video (whose inter frames carry the changed blocks only).
qel_content_extra_movie(video TimelineSeek)
foreach(entry "Seek;-c:v;flv1;-q:v;3;-g;50" "SeekKeys;-c:v;flv1;-q:v;3;-g;4" "SeekScreen;-c:v;flashsv;-g;4")
  list(GET entry 0 name)
  list(SUBLIST entry 1 -1 codec)
  add_test(NAME content.video.Timeline${name}
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_frames.py $<TARGET_FILE:qel>
                   ${CMAKE_CURRENT_BINARY_DIR}/content/video/Timeline${name}
                   --script ${CMAKE_CURRENT_BINARY_DIR}/content/video/TimelineSeek.swf ${codec})
endforeach()
# RenderStateOwner loads RenderStateKid "from" two sites through a loopback
# proxy (run_proxied_movie.py): the codec line of its render state follows
# the root movie's site, not the kid's.
qel_content_extra_movie(video RenderStateOwner)
qel_content_extra_movie(video RenderStateKid)
add_test(NAME content.video.RenderStateSites
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/run_proxied_movie.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/content/video/RenderStateOwner.swf
                 ${CMAKE_CURRENT_LIST_DIR}/RenderStateOwner.trace
                 ${CMAKE_CURRENT_BINARY_DIR}/content/video/RenderStateSites.out
                 ${CMAKE_CURRENT_BINARY_DIR}/content/video/RenderStateKid.swf
                 -- --camera pattern --seconds 30 --end-on-trace done)
