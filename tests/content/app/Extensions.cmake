# Packs a bundle with native extensions and runs it, comparing the trace and
# checking the event log and the console:
#   com.example.Hello    the test extension (library movie and native library)
#   com.example.NoInit   its initializer is not in the library: no functions
#   com.example.Path     its library name is a path: no context
#   com.example.Escape   its library is a link that leads out of its folder
#   com.example.Writable its library may be written by others: no context
#   com.example.Broken   a damaged extension.xml: left out
#   com.example.Missing  listed, not in the bundle: left out
# The application id is written with white space around it, which
# NativeApplication.applicationID does not keep.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/movies)
set(ENV{XDG_DATA_HOME} ${OUT}/data)
file(COPY ${MOVIE} DESTINATION ${OUT}/movies)
set(ids com.example.Hello com.example.Missing com.example.Broken com.example.Path com.example.Escape com.example.Writable
    com.example.NoInit)
set(id_xml "")
foreach(id IN LISTS ids)
  string(APPEND id_xml "<extensionID>${id}</extensionID>")
endforeach()
file(WRITE ${OUT}/application.xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<application xmlns=\"http://ns.vexli.com/qel/application/3.4\">
  <id>
  	com.vexli.qel.tests.extensions	 </id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>Extensions.swf</content></initialWindow>
  <extensions>${id_xml}</extensions>
</application>
")
execute_process(COMMAND ${QELPACK} ${OUT}/application.xml ${OUT}/app.bundle --movies ${OUT}/movies
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qelpack failed: ${err}")
endif()
set(ext ${OUT}/app.bundle/META-INF/QEL/extensions)
set(owner_only OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# An extension of one iPhone-ARM entry: its descriptor and library movie.
function(add_extension id movie native init)
  set(dir ${ext}/${id}/META-INF/QNE)
  file(MAKE_DIRECTORY ${dir}/iPhone-ARM)
  file(WRITE ${dir}/extension.xml "<extension xmlns=\"http://ns.vexli.com/qel/extension/3.4\"><id>${id}</id>
<versionNumber>1</versionNumber><platforms><platform name=\"iPhone-ARM\"><applicationDeployment>
<nativeLibrary>${native}</nativeLibrary><initializer>${init}</initializer></applicationDeployment></platform></platforms></extension>")
  file(COPY ${movie} DESTINATION ${dir}/iPhone-ARM)
  get_filename_component(name ${movie} NAME)
  file(RENAME ${dir}/iPhone-ARM/${name} ${dir}/iPhone-ARM/library.swf)
endfunction()

set(hello ${ext}/com.example.Hello/META-INF/QNE)
file(MAKE_DIRECTORY ${hello}/iPhone-ARM)
file(COPY ${DIR}/extension/extension.xml DESTINATION ${hello})
file(COPY ${LIBRARY} DESTINATION ${hello}/iPhone-ARM)
file(RENAME ${hello}/iPhone-ARM/HelloLibrary.swf ${hello}/iPhone-ARM/library.swf)
file(COPY ${NATIVE} DESTINATION ${hello}/iPhone-ARM FILE_PERMISSIONS ${owner_only})

add_extension(com.example.NoInit ${EMPTY} libhello.so NoSuchInitializer)
file(COPY ${NATIVE} DESTINATION ${ext}/com.example.NoInit/META-INF/QNE/iPhone-ARM FILE_PERMISSIONS ${owner_only})
add_extension(com.example.Path ${EMPTY} ../../../com.example.Hello/META-INF/QNE/iPhone-ARM/libhello.so HelloInitializer)
add_extension(com.example.Escape ${EMPTY} libhello.so HelloInitializer)
file(CREATE_LINK ${hello}/iPhone-ARM/libhello.so ${ext}/com.example.Escape/META-INF/QNE/iPhone-ARM/libhello.so SYMBOLIC)
add_extension(com.example.Writable ${EMPTY} libhello.so HelloInitializer)
file(COPY ${NATIVE} DESTINATION ${ext}/com.example.Writable/META-INF/QNE/iPhone-ARM
     FILE_PERMISSIONS ${owner_only} GROUP_WRITE WORLD_WRITE)
file(MAKE_DIRECTORY ${ext}/com.example.Broken/META-INF/QNE)
file(WRITE ${ext}/com.example.Broken/META-INF/QNE/extension.xml "<extension><id>com.example.Broken</id><platforms>")

execute_process(COMMAND ${QEL} --trace --frames 400 --log-dir ${OUT}/logs ${OUT}/app.bundle
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qel exited with ${rc}\n${err}\n${out}")
endif()
file(READ ${DIR}/Extensions.trace want)
if(NOT out STREQUAL want)
  file(WRITE ${OUT}/trace.txt "${out}")
  execute_process(COMMAND diff -u ${DIR}/Extensions.trace ${OUT}/trace.txt OUTPUT_VARIABLE d)
  message(FATAL_ERROR "trace differs from Extensions.trace\n${d}\n--- stderr ---\n${err}")
endif()
file(READ ${OUT}/logs/hostevents.txt events)
foreach(line "extension com.example.Hello iPhone-ARM libhello.so" "extension com.example.NoInit iPhone-ARM libhello.so")
  string(FIND "${events}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the event log lacks '${line}':\n${events}")
  endif()
endforeach()
string(FIND "${events}" "com.example.Broken" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the damaged extension was loaded:\n${events}")
endif()
foreach(line "hello extension: context finalized"
             "extension com.example.Path: the native library '../../../com.example.Hello/META-INF/QNE/iPhone-ARM/libhello.so' is not a plain .so file name"
             "extension com.example.Escape: the native library ${ext}/com.example.Escape/META-INF/QNE/iPhone-ARM/libhello.so leads out of the extension's folder"
             "extension com.example.Writable: the native library ${ext}/com.example.Writable/META-INF/QNE/iPhone-ARM/libhello.so may be written by others than its owner")
  string(FIND "${err}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "standard error lacks '${line}':\n${err}")
  endif()
endforeach()
