# Run by `cmake --install`: copies the public headers to
# QX_HEADER_DESTINATION. They are the headers below QX_HEADER_ROOTS that
# mark something QX_EXPORT, and every header they include, directly or
# not, that lies below one of the roots; each keeps its path relative to
# its root ("QxConf/PolicyContainer.h", "QxMub/String_t.h").

# Install scripts start with the policies of old CMake versions.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

function(qx_find_header name out)
  foreach(root IN LISTS QX_HEADER_ROOTS)
    if(EXISTS "${root}/${name}")
      set(${out} "${root}/${name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(pending)
foreach(root IN LISTS QX_HEADER_ROOTS)
  file(GLOB_RECURSE headers RELATIVE "${root}" "${root}/*.h")
  foreach(name IN LISTS headers)
    file(STRINGS "${root}/${name}" marks REGEX "QX_EXPORT")
    if(marks)
      list(APPEND pending "${name}")
    endif()
  endforeach()
endforeach()

set(done)
while(pending)
  list(POP_FRONT pending name)
  if(name IN_LIST done)
    continue()
  endif()
  list(APPEND done "${name}")
  qx_find_header("${name}" path)
  file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" included "${line}")
    qx_find_header("${included}" found)
    if(found)
      list(APPEND pending "${included}")
    endif()
  endforeach()
  get_filename_component(subdir "${name}" DIRECTORY)
  file(INSTALL "${path}" DESTINATION "${QX_HEADER_DESTINATION}/${subdir}")
endwhile()

cmake_policy(POP)
