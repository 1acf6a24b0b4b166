# The child that LoadedClick loads from beside itself.
qel_content_extra_movie(events LoadedClickChild)
