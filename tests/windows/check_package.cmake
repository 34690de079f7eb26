# Makes the release zip with the package-zip target and compares its list
# of files with the one expected.
#   cmake -DBUILD=build/windows -DZIP=... -DNAME=tarvick-1.0-win64 -P check_package.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target package-zip
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "package-zip failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")  # folders
list(SORT entries)
set(expected ${NAME}/README.txt ${NAME}/gsl.exe ${NAME}/gsl.h ${NAME}/gslscenery.dll ${NAME}/libgslscenery.dll.a
             ${NAME}/tarvick-install.exe)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${entries}\nexpected\n  ${expected}")
endif()

# The files in it are the build's own.
set(unpacked ${BUILD}/package/check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${unpacked}
                RESULT_VARIABLE rc)
foreach(pair "tarvick-install.exe;bin/tarvick-install.exe" "gsl.exe;bin/gsl.exe"
             "gslscenery.dll;bin/gslscenery.dll")
  list(GET pair 0 packed)
  list(GET pair 1 built)
  file(SHA256 ${unpacked}/${NAME}/${packed} a)
  file(SHA256 ${BUILD}/${built} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${packed} in the zip is not the built ${built}")
  endif()
endforeach()
# Every line of the readme ends with CR LF.
file(READ ${unpacked}/${NAME}/README.txt readme HEX)
string(REGEX MATCHALL ".." bytes "${readme}")
set(previous "")
set(lines 0)
foreach(byte ${bytes})
  if(byte STREQUAL "0a")
    if(NOT previous STREQUAL "0d")
      message(FATAL_ERROR "README.txt has a line that does not end with CR LF")
    endif()
    math(EXPR lines "${lines} + 1")
  endif()
  set(previous ${byte})
endforeach()
if(lines EQUAL 0)
  message(FATAL_ERROR "README.txt is empty")
endif()
message(STATUS "${ZIP}: ${entries}")
