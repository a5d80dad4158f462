# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-thread variant, which has
# std::thread). Programs are linked statically, so they run without the compiler's DLLs, and run
# under Wine for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the cross-built programs for CTest. The 64-bit loader is called directly: the `wine`
# launcher asks for the 32-bit one, which the tests do not need.
find_program(QELT_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QELT_WINE NAMES wine64 wine)
if(QELT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QELT_WINE})
endif()
