# pack_gpu_movie(MOVIE OUT ID): packs MOVIE with renderMode gpu into
# OUT/app.bundle (application id com.vexli.qel.tests.ID) and points the data
# folder and the GL version at OUT for the qel runs that follow.
function(pack_gpu_movie movie out id)
  file(MAKE_DIRECTORY ${out}/movies)
  file(COPY ${movie} DESTINATION ${out}/movies)
  get_filename_component(file ${movie} NAME)
  file(WRITE ${out}/application.xml [[<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.vexli.com/qel/application/2.7">
  <id>com.vexli.qel.tests.]] "${id}" [[</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>]] "${file}" [[</content><renderMode>gpu</renderMode></initialWindow>
</application>
]])
  execute_process(COMMAND ${QELPACK} ${out}/application.xml ${out}/app.bundle --movies ${out}/movies
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelpack: ${rc}\n${err}")
  endif()
  set(ENV{XDG_DATA_HOME} ${out}/data)
  set(ENV{MESA_GLES_VERSION_OVERRIDE} 2.0)
endfunction()
