# What `cmake --install` puts below CMAKE_INSTALL_PREFIX (GNUInstallDirs
# paths): libqxconf.so* in lib/, its public headers in include/, the host
# programs in bin/ and the CMake package QxConf (find_package(QxConf)
# gives QxConf::qxconf) in lib/cmake/QxConf/.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QxConf)

# qx_install_library(<target> HEADER_ROOTS <dirs>...)
# The shared library, and the headers it offers: every header below the
# roots that marks something QX_EXPORT, with every header those include
# from the roots, at the same relative path.
function(qx_install_library target)
  cmake_parse_arguments(ARG "" "" "HEADER_ROOTS" ${ARGN})
  # Built where the programs' RUNPATH finds it in the build tree as well.
  set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
  install(TARGETS ${target} EXPORT QxConfTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
  # Worked out when installing, so that an include added to a header
  # since the last configure is followed as well.
  install(CODE "
    set(QX_HEADER_ROOTS \"${ARG_HEADER_ROOTS}\")
    set(QX_HEADER_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/QxInstallHeaders.cmake\")"
    COMPONENT development)
endfunction()

# qx_install_tool(<target>): a host program in bin/. One that links the
# shared library finds it through its RUNPATH, relative to itself, so the
# installed tree can move as a whole. The build tree has the installed
# layout (programs in bin/, the library in lib/), so that the programs are
# linked with their installed RUNPATH: a build RUNPATH that the install
# rewrites in place is padded with separators, and an empty entry of a
# RUNPATH makes the loader search the working directory.
function(qx_install_tool target)
  file(RELATIVE_PATH to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES
      INSTALL_RPATH "$ORIGIN/${to_lib}"
      BUILD_WITH_INSTALL_RPATH TRUE
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
  target_link_options(${target} PRIVATE LINKER:--enable-new-dtags)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endfunction()

# qx_install_package(): QxConfConfig.cmake, its version file (a newer
# minor version satisfies an older request) and the imported targets.
function(qx_install_package)
  install(EXPORT QxConfTargets NAMESPACE QxConf:: DESTINATION ${QX_INSTALL_CMAKEDIR}
          COMPONENT development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QxConfConfig.cmake.in
      ${PROJECT_BINARY_DIR}/QxConfConfig.cmake INSTALL_DESTINATION ${QX_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/QxConfConfigVersion.cmake
      COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/QxConfConfig.cmake ${PROJECT_BINARY_DIR}/QxConfConfigVersion.cmake
          DESTINATION ${QX_INSTALL_CMAKEDIR} COMPONENT development)
endfunction()
