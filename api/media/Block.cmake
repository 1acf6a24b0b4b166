# The player block's generated native tables name natives of both API
# folders, so they are compiled into the higher one, qel_api_media; its
# generated header is included as "player/PlayerNatives.h" from the build
# tree by both.
get_directory_property(player_NATIVE_SOURCE DIRECTORY ${PROJECT_SOURCE_DIR}/abc/player DEFINITION player_NATIVE_SOURCE)
set_source_files_properties(${player_NATIVE_SOURCE} PROPERTIES GENERATED TRUE)
target_sources(qel_api_media PRIVATE ${player_NATIVE_SOURCE})
target_include_directories(qel_api_display PUBLIC ${PROJECT_BINARY_DIR}/abc/player)
add_dependencies(qel_api_display qel_abc_player)
add_dependencies(qel_api_media qel_abc_player)
