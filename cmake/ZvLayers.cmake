# Include roots that state the layer order.
#
# A library's headers are included by folder, as "rtmp/RtmpConnection.h" or "vo/User.h". A
# target sees a folder only through a library it links: each library has a root of its own in
# the build tree that holds nothing but links to its own folders. So an include against the
# layer order ("model/..." from a platform layer, "commands/..." from the model) fails to
# compile instead of building by accident.

# zv_include_root(<target> <name> [<folder>])
# Targets linking <target> may include "<name>/File.h" for the files of <folder> (default: the
# current source folder). <name> may have folders of its own ("commands/chat").
function(zv_include_root target name)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    set(dir ${ARGV2})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  # A build tree of an older layout may hold a link where this root now has folders: remove
  # the link (never what it points at), so that nothing is made inside the source tree.
  set(path ${root})
  string(REPLACE "/" ";" parts ${name})
  foreach(part ${parts})
    set(path ${path}/${part})
    if(IS_SYMLINK ${path} AND NOT path STREQUAL "${root}/${name}")
      file(REMOVE ${path})
    endif()
  endforeach()
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
  zv_export_root(${target} ${root})
endfunction()

# A header-only library hands its root on as an interface; any other one uses it too.
function(zv_export_root target root)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# zv_include_file(<target> <file>)
# Targets linking <target> may include the file by its bare name ("Lang.h").
function(zv_include_file target file)
  get_filename_component(name ${file} NAME)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${file} ${root}/${name} SYMBOLIC)
  zv_export_root(${target} ${root})
endfunction()
