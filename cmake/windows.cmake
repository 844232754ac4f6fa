# Settings of the Windows build (with MinGW-w64, cross or native), before any target exists.

# asm180.exe and the test programs need no DLL beside them: the C++ runtime, libgcc and the
# threads library are linked in. The stack is as large as on Linux, where the deepest
# recursions of the expression parser and the macro phase were measured.
add_link_options(-static -Wl,--stack,8388608)
# The API of Windows 7 and later.
add_compile_definitions(_WIN32_WINNT=0x0601)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # The programs run under Wine in one prefix of the build's own, made by the first run.
  find_program(ASM180_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(ASM180_WINE NAMES wine64 wine)
  if(ASM180_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine-prefix ${ASM180_WINE})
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
    add_subdirectory(${ASM180_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
