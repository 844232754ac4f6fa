# Settings of the Windows build (with MinGW-w64, cross or native), before any target exists.

# asm180.exe and the test programs need no DLL beside them: the C++ runtime, libgcc and the
# threads library are linked in.
add_link_options(-static)
# The API of Windows 7 and later.
add_compile_definitions(_WIN32_WINNT=0x0601)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # The programs run under Wine in one prefix of the build's own, made by the first run, and
  # in UTC, as the POSIX tests set TZ for themselves: Wine takes a process's time zone from
  # TZ when it starts, and a Windows process cannot change it.
  find_program(ASM180_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(ASM180_WINE NAMES wine64 wine)
  if(ASM180_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR env TZ=UTC ${CMAKE_CURRENT_LIST_DIR}/wine-run
        ${CMAKE_BINARY_DIR}/wine-prefix ${ASM180_WINE})
  endif()
endif()

if(ASM180_TESTS)
  # GoogleTest built from its sources for this target (Debian's libgtest-dev ships them), and
  # the tests listed when ctest runs them: building needs no Wine.
  if(NOT TARGET GTest::gtest)
    find_path(ASM180_GTEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ASM180_GTEST_SOURCE)
      message(FATAL_ERROR "GoogleTest sources not found (apt-get install googletest)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(ipo ${CMAKE_INTERPROCEDURAL_OPTIMIZATION})
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
    add_subdirectory(${ASM180_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ${ipo})
  endif()
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# The unit tests of the Windows build: each test directory without its end-to-end tests (those
# that run a program: runAsm180, startAsm180, runProgram), which the native harness runs
# against asm180.exe under Wine (cmake/wine_tests.cmake), and without the emulator tests, whose
# Z80 emulator library libz80ex is built for the native host only (the examples' object files
# are compared with the native build's byte for byte instead).
function(asm180_select_unit_tests name sources_var)
  set(kept)
  if(name STREQUAL "emulator")
    message(STATUS "Windows build: the emulator tests are left out (libz80ex is built for the native host only)")
  else()
    foreach(source ${${sources_var}})
      file(STRINGS ${source} runs REGEX "(runAsm180|startAsm180|runProgram)\\(" LIMIT_COUNT 1)
      if(NOT runs)
        list(APPEND kept ${source})
      endif()
    endforeach()
  endif()
  set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()
