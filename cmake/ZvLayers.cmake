# Include roots that state the layer order.
#
# A library's headers are included by folder, as "rtmp/RtmpConnection.h" or "vo/User.h". A
# target sees a folder only through a library it links: each library has a root of its own in
# the build tree that holds nothing but links to its own folders. So an include against the
# layer order ("model/..." from a platform layer, "commands/..." from the model) fails to
# compile instead of building by accident.

# zv_include_root(<target> <name> [<folder>])
# Targets linking <target> may include "<name>/File.h" for the files of <folder> (default: the
# current source folder).
function(zv_include_root target name)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    set(dir ${ARGV2})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# zv_include_file(<target> <file>)
# Targets linking <target> may include the file by its bare name ("Lang.h").
function(zv_include_file target file)
  get_filename_component(name ${file} NAME)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${file} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
