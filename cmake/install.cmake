# Installation of the component library for host programs outside this tree:
# the shared object, the public headers, a CMake package (find_package(Spectrel2)
# gives Spectrel2::OmbrixSpectrel2) and a pkg-config file (spectrel2.pc).
include(CMakePackageConfigHelpers)

set(spectrel2_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Spectrel2)
set(spectrel2_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS OmbrixSpectrel2 EXPORT Spectrel2Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The whole folder: every header in it is public, and a host program that
# includes one must find everything it includes there too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/spectrel2
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT Spectrel2Targets NAMESPACE Spectrel2:: DESTINATION ${spectrel2_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Spectrel2Config.cmake.in
  ${PROJECT_BINARY_DIR}/Spectrel2Config.cmake
  INSTALL_DESTINATION ${spectrel2_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Spectrel2ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/Spectrel2Config.cmake ${PROJECT_BINARY_DIR}/Spectrel2ConfigVersion.cmake
  DESTINATION ${spectrel2_cmake_dir})

# The pkg-config file finds its prefix from its own place, so that
# `cmake --install --prefix` elsewhere than the configured prefix still works.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(spectrel2_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH spectrel2_pc_up /prefix/${spectrel2_pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" spectrel2_pc_up "${spectrel2_pc_up}")
  set(spectrel2_pc_prefix "\${pcfiledir}/${spectrel2_pc_up}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/spectrel2.pc.in ${PROJECT_BINARY_DIR}/spectrel2.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/spectrel2.pc DESTINATION ${spectrel2_pkgconfig_dir})
