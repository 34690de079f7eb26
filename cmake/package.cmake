# The release zip of the Windows build: the installer, the gsl command line, the library's DLL
# with its import library and header, and a short readme.
#   cmake --build build/windows --target package-zip
# gives build/windows/tarvick-<version>-win64.zip.
set(GSL_PACKAGE_NAME tarvick-${PROJECT_VERSION}-win64)
set(GSL_PACKAGE_ZIP ${PROJECT_BINARY_DIR}/${GSL_PACKAGE_NAME}.zip)
set(stage ${PROJECT_BINARY_DIR}/package)
# Windows line ends for the readme, whatever the checkout has.
configure_file(${PROJECT_SOURCE_DIR}/cmake/release-readme.txt ${stage}/README.txt @ONLY
               NEWLINE_STYLE CRLF)

add_custom_command(
  OUTPUT ${GSL_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}/${GSL_PACKAGE_NAME} ${GSL_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${GSL_PACKAGE_NAME}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarvick-install> $<TARGET_FILE:gsl> $<TARGET_FILE:gslscenery>
          $<TARGET_LINKER_FILE:gslscenery> ${PROJECT_SOURCE_DIR}/gsl/gsl.h ${stage}/README.txt
          ${stage}/${GSL_PACKAGE_NAME}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${GSL_PACKAGE_ZIP} --format=zip ${GSL_PACKAGE_NAME}
  WORKING_DIRECTORY ${stage}
  DEPENDS tarvick-install gsl gslscenery ${PROJECT_SOURCE_DIR}/gsl/gsl.h ${stage}/README.txt
  COMMENT "Packaging ${GSL_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(package-zip DEPENDS ${GSL_PACKAGE_ZIP})
