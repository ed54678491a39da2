# Run by `cmake --install` (cmake/install.cmake): writes libtavrel.pc for the
# prefix being installed into. TAVREL_VERSION, TAVREL_LIBDIR and
# TAVREL_INCLUDEDIR are set by the caller.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${TAVREL_${dir}}")
    set(TAVREL_PC_${dir} "${TAVREL_${dir}}")
  else()
    set(TAVREL_PC_${dir} "${CMAKE_INSTALL_PREFIX}/${TAVREL_${dir}}")
  endif()
endforeach()
set(pc_file "$ENV{DESTDIR}${TAVREL_PC_LIBDIR}/pkgconfig/libtavrel.pc")
message(STATUS "Installing: ${pc_file}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/libtavrel.pc.in" "${pc_file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_file}")
