# cmake --install BUILD --prefix P: the programs, the shared and static
# libraries, gsl.h, a CMake package (find_package(gslscenery) gives the
# imported targets gslscenery::gslscenery and gslscenery::gslscenery_static)
# and pkg-config files (gslscenery, gslscenery-static). Every file finds
# the others relative to itself, so the tree may be moved.
include(CMakePackageConfigHelpers)

set(GSL_PROGRAMS gsl)
if(TARGET tarvick-install)
  list(APPEND GSL_PROGRAMS tarvick-install)
endif()
install(TARGETS ${GSL_PROGRAMS} RUNTIME DESTINATION bin)
install(TARGETS gslscenery gslscenery_static EXPORT gslsceneryTargets
        RUNTIME DESTINATION bin
        LIBRARY DESTINATION lib
        ARCHIVE DESTINATION lib
        INCLUDES DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/gsl/gsl.h DESTINATION include/gsl)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION share/doc/gslscenery)

install(EXPORT gslsceneryTargets NAMESPACE gslscenery:: DESTINATION lib/cmake/gslscenery)
file(WRITE ${PROJECT_BINARY_DIR}/gslsceneryConfig.cmake
     "include(CMakeFindDependencyMacro)\n"
     "find_dependency(Threads)\n"
     "include(\${CMAKE_CURRENT_LIST_DIR}/gslsceneryTargets.cmake)\n"
     "# The static library is C++ inside: a C program links the C++ runtime too.\n"
     "set_property(TARGET gslscenery::gslscenery_static APPEND PROPERTY\n"
     "             INTERFACE_LINK_LIBRARIES stdc++ m)\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/gslsceneryConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/gslsceneryConfig.cmake
              ${PROJECT_BINARY_DIR}/gslsceneryConfigVersion.cmake
        DESTINATION lib/cmake/gslscenery)

if(WIN32)
  set(GSL_STATIC_PRIVATE_LIBS "-lstdc++ -lpthread")
  set(GSL_SHARED_RPATH "")
else()
  set(GSL_STATIC_PRIVATE_LIBS "-lstdc++ -lm -pthread")
  set(GSL_SHARED_RPATH "-Wl,-rpath,\${libdir} ")
endif()
foreach(pc gslscenery gslscenery-static)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION lib/pkgconfig)
endforeach()
