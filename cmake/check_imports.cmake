# Checks that a Windows program or DLL needs no DLL beside it: every DLL in
# its import table is one of the system's. With SUBSYSTEM, also checks that
# the file is built for that subsystem ("Windows GUI" or "Windows CUI").
#   cmake -DFILE=tarvick-install.exe -DOBJDUMP=x86_64-w64-mingw32-objdump
#         [-DSUBSYSTEM="Windows GUI"] [-DNO_EXPORTS=ON] -P check_imports.cmake
# With NO_EXPORTS, also checks that the file exports nothing.
set(system_dlls
  advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll
  ntdll.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll ucrtbase.dll user32.dll
  userenv.dll version.dll winmm.dll ws2_32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${FILE}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${listing}")
if(NOT lines)
  message(FATAL_ERROR "${FILE}: no import table found")
endif()
set(imports "")
set(foreign "")
foreach(line ${lines})
  string(REGEX REPLACE "^DLL Name: ([^ \t\r]+).*" "\\1" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imports ${dll})
  # The API sets (api-ms-win-...) are the system's too.
  list(FIND system_dlls ${dll} at)
  if(at EQUAL -1 AND NOT dll MATCHES "^api-ms-win-")
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(SEND_ERROR "${FILE} needs DLLs that are not the system's: ${foreign}")
endif()

if(DEFINED SUBSYSTEM)
  string(REGEX MATCH "Subsystem[ \t]+[0-9a-fA-F]+[ \t]+\\(([^)]*)\\)" found "${listing}")
  if(NOT CMAKE_MATCH_1 STREQUAL SUBSYSTEM)
    message(SEND_ERROR "${FILE} is built for \"${CMAKE_MATCH_1}\", not \"${SUBSYSTEM}\"")
  endif()
endif()
if(NO_EXPORTS AND listing MATCHES "\\[Ordinal/Name Pointer\\] Table")
  message(SEND_ERROR "${FILE} exports symbols; a program should export none")
endif()
message(STATUS "${FILE} imports only system DLLs: ${imports}")
