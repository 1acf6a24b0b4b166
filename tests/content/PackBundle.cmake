# qel_pack_movie(<movie> <namespace version> <id> <window xml> <plist extra>):
# packs the movie into ${OUT}/app.bundle with a descriptor of that namespace
# ("http://ns.vexli.com/qel/application/<version>") and id, the window xml
# inside its <initialWindow> and the plist extra below it; sets MOVIE in the
# caller to the bundle.
function(qel_pack_movie movie version id window_xml plist_extra)
  get_filename_component(file ${movie} NAME)
  file(MAKE_DIRECTORY ${OUT}/movies)
  file(COPY ${movie} DESTINATION ${OUT}/movies)
  file(WRITE ${OUT}/application.xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<application xmlns=\"http://ns.vexli.com/qel/application/${version}\">
  <id>${id}</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>${file}</content>${window_xml}</initialWindow>
${plist_extra}</application>
")
  execute_process(COMMAND ${QELPACK} ${OUT}/application.xml ${OUT}/app.bundle --movies ${OUT}/movies
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelpack ${movie}: ${rc}\n${err}")
  endif()
  set(MOVIE ${OUT}/app.bundle PARENT_SCOPE)
endfunction()
