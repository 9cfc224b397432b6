# Shared build helpers. Every directory below platform/, tests/, bench/,
# fuzz/ and tools/ that has a CMakeLists.txt is picked up on its own, so
# adding a component never means editing a parent list.

# qx_add_child_directories([FIRST <dir>...]): the FIRST ones before the rest.
function(qx_add_child_directories)
  cmake_parse_arguments(ARG "" "" "FIRST" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  if(ARG_FIRST)
    list(REMOVE_ITEM children ${ARG_FIRST})
  endif()
  foreach(child IN LISTS ARG_FIRST children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qx_hide_symbols(<target>): code that goes into libqxconf offers only
# what its headers mark QX_EXPORT (QxMub/Export.h).
function(qx_hide_symbols target)
  set_target_properties(${target} PROPERTIES
      C_VISIBILITY_PRESET hidden
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# qx_platform_library(<target> [DEPS <targets/libs>...])
# A static stand-in library from src/*.cpp with its public headers in
# include/; libqxconf takes it in whole.
function(qx_platform_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  qx_hide_symbols(${target})
endfunction()

# qx_test(<target> [LIBS <libs>...]): one GoogleTest binary from every *.cpp
# in the current directory, registered with CTest.
function(qx_test target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                               ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
      QX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      QX_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES TIMEOUT 600)
endfunction()
