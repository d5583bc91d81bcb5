# Install rules and the CMake package: find_package(Quorvane) gives Quorvane::quorvane.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)

install(TARGETS quorvane EXPORT QuorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quorvane
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${QUORVANE_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake
                              INSTALL_DESTINATION ${QUORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake
              ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
        DESTINATION ${QUORVANE_CMAKE_DIR})

# The build tree is a package too, for projects that point Quorvane_DIR at it.
export(EXPORT QuorvaneTargets NAMESPACE Quorvane::
       FILE ${PROJECT_BINARY_DIR}/QuorvaneTargets.cmake)

# pkg-config: quorvane.pc beside the CMake package. A static library brings its dependencies and
# the C++ runtime to every link, so that `pkg-config --libs quorvane` is enough for a C program
# either way; a shared one carries them itself and names them only for static links.
set(QUORVANE_PC_DEPENDENCIES "libcrypto >= 3.0.0, icu-uc")
get_target_property(quorvane_type quorvane TYPE)
if(quorvane_type STREQUAL "SHARED_LIBRARY")
  set(QUORVANE_PC_REQUIRES "")
  set(QUORVANE_PC_REQUIRES_PRIVATE "${QUORVANE_PC_DEPENDENCIES}")
  set(QUORVANE_PC_LIBS "")
  set(QUORVANE_PC_LIBS_PRIVATE "-lstdc++")
else()
  set(QUORVANE_PC_REQUIRES "${QUORVANE_PC_DEPENDENCIES}")
  set(QUORVANE_PC_REQUIRES_PRIVATE "")
  set(QUORVANE_PC_LIBS "-lstdc++")
  set(QUORVANE_PC_LIBS_PRIVATE "")
endif()
set(QUORVANE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${QUORVANE_PC_DIR}")
  message(FATAL_ERROR "quorvane.pc needs CMAKE_INSTALL_LIBDIR relative to the prefix")
endif()
file(RELATIVE_PATH QUORVANE_PC_PREFIX_FROM_PCFILEDIR /prefix/${QUORVANE_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" QUORVANE_PC_PREFIX_FROM_PCFILEDIR "${QUORVANE_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvane.pc.in ${PROJECT_BINARY_DIR}/quorvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvane.pc DESTINATION ${QUORVANE_PC_DIR})

# Debian package: `cpack -G DEB` in a build tree packs what `cmake --install` installs, under /usr.
set(CPACK_PACKAGE_NAME "libquorvane-dev")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane maintainers <quorvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "libdevel")
# The header and the CMake package need the dependencies' development files; a shared library
# also gets its run-time dependencies from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl-dev (>= 3.0.0), libicu-dev")
if(quorvane_type STREQUAL "SHARED_LIBRARY")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()
include(CPack)
