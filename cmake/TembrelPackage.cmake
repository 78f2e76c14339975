# What users of tembrel build with: the CMake package (imported programs and
# tembrel_generate), installed and in the build tree, and the Debian package.
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/TembrelGenerate.cmake)

set(TEMBREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tembrel)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tembrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tembrelConfig.cmake
  INSTALL_DESTINATION ${TEMBREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tembrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)

install(EXPORT tembrelTargets NAMESPACE tembrel:: DESTINATION ${TEMBREL_CMAKE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/tembrelConfig.cmake ${PROJECT_BINARY_DIR}/tembrelConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/TembrelGenerate.cmake
        DESTINATION ${TEMBREL_CMAKE_DIR})

# The build tree is a package too (tembrel_DIR=<build directory>).
export(EXPORT tembrelTargets NAMESPACE tembrel:: FILE ${PROJECT_BINARY_DIR}/tembrelTargets.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TembrelGenerate.cmake ${PROJECT_BINARY_DIR}/TembrelGenerate.cmake COPYONLY)

# cpack -G DEB: the programs, their data and the CMake package under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tembrel)
set(CPACK_PACKAGE_VENDOR "the tembrel authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "template-driven text and code generator")
set(CPACK_PACKAGE_DESCRIPTION
  "tembrel generates program files and other text from templates and definitions files, with Scheme (Guile) expressions; harvext extracts definitions from source comments; columns lays out text in columns.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(TEMBREL_PACKAGE_MAINTAINER "tembrel maintainers <tembrel@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEMBREL_PACKAGE_MAINTAINER}")
# The shared libraries (libguile and the C++ run time) from dpkg-shlibdeps;
# gperf and make run only for the perfect-hash functions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gperf, make")
include(CPack)
