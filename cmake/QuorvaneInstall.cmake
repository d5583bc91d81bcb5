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
