# Each library offers only its own folders to those that link it: the folders
# are linked into an include root of the library's own in the build tree, so
# that "engine/…" resolves for whoever links the engine and an include of a
# layer that is not linked (the engine reaching up into app/) fails to build.
#
#   give_include_root(engine engine)
#   give_include_root(platform platform/shell platform/ui …)
function(give_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
