# libFuzzer targets. Fuzzing needs clang: configure the whole project with
# CMAKE_CXX_COMPILER=clang++ (scripts/fuzz does so in a build directory of
# its own). The libraries the targets link are instrumented through the
# compile flags scripts/fuzz passes (-fsanitize=fuzzer-no-link plus the
# QX_SANITIZE sanitizers); the targets themselves add libFuzzer's main.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QX_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# Every fuzz target lands in one directory, so that scripts/fuzz finds them
# without knowing their names; the custom target qx_fuzz builds them all.
set(QX_FUZZ_BINARY_DIR ${PROJECT_BINARY_DIR}/fuzz-bin)
if(NOT TARGET qx_fuzz)
  add_custom_target(qx_fuzz)
endif()

# qx_fuzz_target(<name> SOURCES <files>... [LIBS <libs>...])
# Builds fuzz-bin/<name>; its seed corpus is fuzz/<name>/corpus.
function(qx_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "qx_fuzz_target(${name}): SOURCES missing")
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
      OUTPUT_NAME ${name}
      RUNTIME_OUTPUT_DIRECTORY ${QX_FUZZ_BINARY_DIR})
  add_dependencies(qx_fuzz ${target})
endfunction()
