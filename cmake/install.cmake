# What `cmake --install` puts under the prefix: the library with its SONAME
# links, the public headers, a pkg-config file (libtavrel) and a CMake package
# (find_package(tavrel) giving tavrel::tavrel). Nothing else is installed.
include(CMakePackageConfigHelpers)

set(TAVREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavrel)

install(TARGETS tavrel EXPORT tavrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

install(EXPORT tavrelTargets NAMESPACE tavrel:: DESTINATION ${TAVREL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tavrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tavrelConfig.cmake INSTALL_DESTINATION ${TAVREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tavrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavrelConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/tavrelConfigVersion.cmake
  DESTINATION ${TAVREL_CMAKE_DIR})

# The pkg-config file names the prefix, which `cmake --install --prefix` may
# choose only when it runs: the file is written then.
install(CODE "
  set(TAVREL_VERSION \"${PROJECT_VERSION}\")
  set(TAVREL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(TAVREL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_pkgconfig.cmake\")")
