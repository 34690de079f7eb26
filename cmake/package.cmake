# The release archives.
#
# Windows: the installer, the gsl command line, the library's DLL with its
# import library and header, a short readme and the licence:
#   cmake --build build/windows --target package-zip
# gives build/windows/tarvick-<version>-win64.zip.
#
# Linux: what cmake --install puts in a prefix (the programs, both
# libraries, the header, the CMake and pkg-config files), with the README
# and the licence at the top:
#   cmake --build build/native --target package-tarball
# gives build/native/tarvick-<version>-linux-<processor>.tar.gz.
set(stage ${PROJECT_BINARY_DIR}/package)

if(WIN32)
  set(GSL_PACKAGE_NAME tarvick-${PROJECT_VERSION}-win64)
  set(GSL_PACKAGE_ZIP ${PROJECT_BINARY_DIR}/${GSL_PACKAGE_NAME}.zip)
  # Windows line ends for the readme and the licence, whatever the checkout has.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/release-readme.txt ${stage}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

  add_custom_command(
    OUTPUT ${GSL_PACKAGE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}/${GSL_PACKAGE_NAME} ${GSL_PACKAGE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${GSL_PACKAGE_NAME}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarvick-install> $<TARGET_FILE:gsl> $<TARGET_FILE:gslscenery>
            $<TARGET_LINKER_FILE:gslscenery> ${PROJECT_SOURCE_DIR}/gsl/gsl.h ${stage}/README.txt
            ${stage}/LICENSE.txt ${stage}/${GSL_PACKAGE_NAME}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${GSL_PACKAGE_ZIP} --format=zip ${GSL_PACKAGE_NAME}
    WORKING_DIRECTORY ${stage}
    DEPENDS tarvick-install gsl gslscenery ${PROJECT_SOURCE_DIR}/gsl/gsl.h ${stage}/README.txt
            ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Packaging ${GSL_PACKAGE_NAME}.zip"
    VERBATIM)
  add_custom_target(package-zip DEPENDS ${GSL_PACKAGE_ZIP})
else()
  string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} platform)
  set(GSL_PACKAGE_NAME tarvick-${PROJECT_VERSION}-${platform})
  set(GSL_PACKAGE_TARBALL ${PROJECT_BINARY_DIR}/${GSL_PACKAGE_NAME}.tar.gz)
  add_custom_target(
    package-tarball
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}/${GSL_PACKAGE_NAME} ${GSL_PACKAGE_TARBALL}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage}/${GSL_PACKAGE_NAME}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${stage}/${GSL_PACKAGE_NAME}
    COMMAND ${CMAKE_COMMAND} -E tar czf ${GSL_PACKAGE_TARBALL} ${GSL_PACKAGE_NAME}
    WORKING_DIRECTORY ${stage}
    DEPENDS tarvick-install gsl gslscenery gslscenery_static
    COMMENT "Packaging ${GSL_PACKAGE_NAME}.tar.gz"
    VERBATIM)
endif()
