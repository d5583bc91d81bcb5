# Install rules, the CMake package (find_package(Quorvane) gives Quorvane::quorvane), quorvane.pc
# and the Debian packages. Install components: `runtime` (the shared library), `dev` (headers,
# static library, CMake package, quorvane.pc), `tool` (the command, its man page and bash
# completion) and `license`.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
get_target_property(quorvane_type quorvane TYPE)

install(TARGETS quorvane quorvane_dependencies EXPORT QuorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quorvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${QUORVANE_CMAKE_DIR}
        COMPONENT dev)
if(TARGET quorvane_static)
  install(TARGETS quorvane_static EXPORT QuorvaneStaticTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(EXPORT QuorvaneStaticTargets NAMESPACE Quorvane:: DESTINATION ${QUORVANE_CMAKE_DIR}
          COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

# What a static library links, found quietly by the package's config.
set(QUORVANE_FIND_DEPENDENCIES [[
  find_package(OpenSSL 3 QUIET COMPONENTS Crypto)
  if(NOT OpenSSL_FOUND)
    set(${found} FALSE)
    string(APPEND ${missing} " OpenSSL 3 (libcrypto)")
  endif()
  find_package(ICU QUIET COMPONENTS uc)
  if(NOT ICU_FOUND)
    set(${found} FALSE)
    string(APPEND ${missing} " ICU (uc)")
  endif()]])
set(QUORVANE_PC_REQUIRES_LIST "libcrypto >= 3.0.0")
set(QUORVANE_DEB_DEV_DEPENDS "libssl-dev (>= 3.0.0), libicu-dev")
if(quorvane_type STREQUAL "STATIC_LIBRARY")
  set(QUORVANE_MAIN_IS_STATIC TRUE)
else()
  set(QUORVANE_MAIN_IS_STATIC FALSE)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake
                              INSTALL_DESTINATION ${QUORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake
              ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
        DESTINATION ${QUORVANE_CMAKE_DIR} COMPONENT dev)

# The build tree is a package too, for projects that point Quorvane_DIR at it.
export(EXPORT QuorvaneTargets NAMESPACE Quorvane::
       FILE ${PROJECT_BINARY_DIR}/QuorvaneTargets.cmake)

# pkg-config: quorvane.pc beside the CMake package, written at install time for the prefix
# installed to, so that a system prefix gives flags that pkg-config drops as the defaults. The
# ICU libraries and the C++ run-time are written out, in link order (ICU is C++ itself), since
# pkg-config puts a package's own libraries before those of the packages it requires. A static
# library brings them to every link, so that `pkg-config --libs quorvane` is enough for a C
# program; a shared one carries them and names them only for `--static`.
set(QUORVANE_PC_STATIC_LIBS "-licuuc -licudata -lstdc++ -lm")
if(quorvane_type STREQUAL "SHARED_LIBRARY")
  set(QUORVANE_PC_REQUIRES "")
  set(QUORVANE_PC_REQUIRES_PRIVATE "${QUORVANE_PC_REQUIRES_LIST}")
  set(QUORVANE_PC_LIBS "")
  set(QUORVANE_PC_LIBS_PRIVATE "${QUORVANE_PC_STATIC_LIBS}")
else()
  set(QUORVANE_PC_REQUIRES "${QUORVANE_PC_REQUIRES_LIST}")
  set(QUORVANE_PC_REQUIRES_PRIVATE "")
  set(QUORVANE_PC_LIBS "${QUORVANE_PC_STATIC_LIBS}")
  set(QUORVANE_PC_LIBS_PRIVATE "")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "quorvane.pc needs CMAKE_INSTALL_LIBDIR relative to the prefix")
endif()
set(QUORVANE_PC_PREFIX "@QUORVANE_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvane.pc.in ${PROJECT_BINARY_DIR}/quorvane.pc.in
               @ONLY)
install(CODE "
  set(QUORVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  file(MAKE_DIRECTORY \"\${pc_dir}\")
  configure_file(\"${PROJECT_BINARY_DIR}/quorvane.pc.in\" \"\${pc_dir}/quorvane.pc\" @ONLY)
  message(STATUS \"Installing: \${pc_dir}/quorvane.pc\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_dir}/quorvane.pc\")"
  COMPONENT dev)

# Debian packages, `cpack -G DEB` in a build tree: libquorvane1 (the shared library, in the
# multiarch directory when configured with CMAKE_INSTALL_PREFIX=/usr), libquorvane-dev and
# quorvane. Each carries its copyright file and changelog; binaries are stripped. The maintainer
# is a neutral placeholder, in a domain that cannot receive mail (.invalid): whoever builds
# packages to hand out sets their own name and address.
set(QUORVANE_DEB_MAINTAINER "Quorvane Maintainers <maintainers@quorvane.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(QUORVANE_DEB_VERSION "${PROJECT_VERSION}-1")
set(quorvane_runtime_package libquorvane${PROJECT_VERSION_MAJOR})
set(quorvane_deb_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${quorvane_deb_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${quorvane_deb_dir}/changelog @ONLY)
find_program(QUORVANE_GZIP gzip)
if(QUORVANE_GZIP)
  execute_process(COMMAND ${QUORVANE_GZIP} -9nkf ${quorvane_deb_dir}/changelog)
  set(quorvane_packages "")
  if(quorvane_type STREQUAL "SHARED_LIBRARY")
    list(APPEND quorvane_packages "runtime:${quorvane_runtime_package}")
  endif()
  list(APPEND quorvane_packages "dev:libquorvane-dev")
  if(TARGET quorvane_tool)
    list(APPEND quorvane_packages "tool:quorvane")
  endif()
  set(CPACK_COMPONENTS_ALL "")
  foreach(entry IN LISTS quorvane_packages)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 component)
    list(GET entry 1 package)
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
    # Only for the packages: `cmake --install` leaves them out.
    install(FILES ${quorvane_deb_dir}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
    install(FILES ${quorvane_deb_dir}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
            RENAME changelog.Debian.gz COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME "quorvane")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_DEB_MAINTAINER}")
# Each package has its own synopsis, the first line of its description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVANE_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps must find the shared library the command links, in the build tree; the
# command's dependency on its package is written out below.
get_target_property(quorvane_library_dir quorvane BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${quorvane_library_dir}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(quorvane_exact "(= ${QUORVANE_DEB_VERSION})")
# CPack has no Multi-Arch field. It writes each field's value as it is given, so the field goes
# in on the line of the Section field (the packaging check reads it back).
set(quorvane_multiarch_same "\nMulti-Arch: same")

# The shared library's package: the library, the ldconfig trigger, and the files that tell
# dpkg-shlibdeps what a program linking it depends on: the symbols file, which gives the oldest
# version with every symbol the program uses, and the shlibs file for tools that read no symbols
# files, with this version as the lower bound. Neither pins one version, so that a newer
# libquorvane1 can be installed under programs built against an older one.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs${quorvane_multiarch_same}")
file(WRITE ${quorvane_deb_dir}/shlibs
     "libquorvane ${PROJECT_VERSION_MAJOR} ${quorvane_runtime_package} (>= ${PROJECT_VERSION})\n")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/symbols ${quorvane_deb_dir}/symbols COPYONLY)
# What lintian reports of the library but does not hold, each with the reason.
if(quorvane_type STREQUAL "SHARED_LIBRARY")
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${quorvane_runtime_package} COMPONENT runtime EXCLUDE_FROM_ALL)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${quorvane_deb_dir}/shlibs ${quorvane_deb_dir}/symbols)
# CPack's own dpkg-shlibdeps run would also give the package postinst and postrm scripts that
# call ldconfig, which the trigger replaces; so the package's dependencies come from a run of
# dpkg-shlibdeps on the built library when cpack starts (cmake/debian/cpack-config.cmake.in).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
get_property(quorvane_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(quorvane_multi_config)
  set(quorvane_library_list ${quorvane_deb_dir}/shared-library-$<CONFIG>.txt)
  set(quorvane_library_list_read "${quorvane_deb_dir}/shared-library-\${CPACK_BUILD_CONFIG}.txt")
else()
  set(quorvane_library_list ${quorvane_deb_dir}/shared-library.txt)
  set(quorvane_library_list_read "${quorvane_deb_dir}/shared-library.txt")
endif()
if(quorvane_type STREQUAL "SHARED_LIBRARY")
  file(GENERATE OUTPUT ${quorvane_library_list} CONTENT "$<TARGET_FILE:quorvane>")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/cpack-config.cmake.in
               ${quorvane_deb_dir}/cpack-config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${quorvane_deb_dir}/cpack-config.cmake)
set(quorvane_about "Quorvane turns an account's e-mail, password, salt, user id and keys into the
texts a client stores or sends: client hashes, salts and AES key texts,
one-time-pad envelopes, plain and keyed seeds and login bearer tokens.
")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "credential texts for client applications (library)
${quorvane_about}
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel${quorvane_multiarch_same}")
if(quorvane_type STREQUAL "SHARED_LIBRARY")
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
      "${quorvane_runtime_package} ${quorvane_exact}, ${QUORVANE_DEB_DEV_DEPENDS}")
else()
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${QUORVANE_DEB_DEV_DEPENDS}")
endif()
set(CPACK_DEBIAN_DEV_DESCRIPTION "credential texts for client applications (development files)
${quorvane_about}
This package holds the C++ and C headers, the static library, the CMake
package and quorvane.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
if(quorvane_type STREQUAL "SHARED_LIBRARY")
  set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${quorvane_runtime_package} ${quorvane_exact}")
endif()
set(CPACK_DEBIAN_TOOL_DESCRIPTION "make and inspect Quorvane credential texts
The quorvane command makes every Quorvane credential text (key texts, salts,
client hashes, one-time-pad envelopes, seeds, login bearer tokens), opens
what can be opened and says what an unknown text is. Secrets are read from
standard input, a prompt or a key file, never from the command line.")
include(CPack)
