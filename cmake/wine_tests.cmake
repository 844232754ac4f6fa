# The end-to-end tests once more, in the native build, against the Windows executable under
# Wine: cmake -DASM180_WINDOWS_EXE=build-windows/asm180.exe (relative to the source
# directory, or absolute), then ctest -L wine.
# Included by tests/CMakeLists.txt. Each test directory's end-to-end sources (those that run a
# program: runAsm180, startAsm180, runProgram), the Windows-only ones among them too, make
# wine_test_<dir>, whose tests are named
# "wine.<suite>.<test>". Tests that check what only a POSIX host has skip themselves and say
# why (ASM180_POSIX_HOST_ONLY). Left out: the emulator tests, which would only run the same
# bytes again (the examples' objects are compared with the native build's byte for byte).
find_program(ASM180_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ASM180_WINE NAMES wine64 wine REQUIRED)
get_filename_component(ASM180_WINDOWS_EXE ${ASM180_WINDOWS_EXE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
get_filename_component(windows_build ${ASM180_WINDOWS_EXE} DIRECTORY)

add_library(asm180testsupport_wine STATIC ${ASM180_TEST_SUPPORT})
target_link_libraries(asm180testsupport_wine PUBLIC asm180core GTest::gtest)
target_include_directories(asm180testsupport_wine PUBLIC support)
target_compile_definitions(asm180testsupport_wine PUBLIC
  ASM180_EXE="${ASM180_WINDOWS_EXE}"
  ASM180_NATIVE_EXE="$<TARGET_FILE:asm180>"
  ASM180_WINE_RUN="${PROJECT_SOURCE_DIR}/cmake/wine-run"
  ASM180_WINE_PREFIX="${windows_build}/wine-prefix"
  ASM180_WINE="${ASM180_WINE}"
  ASM180_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

foreach(dir ${ASM180_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support" OR name STREQUAL "emulator")
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  set(endToEnd)
  foreach(source ${sources})
    file(STRINGS ${source} runs REGEX "(runAsm180|startAsm180|runProgram)\\(" LIMIT_COUNT 1)
    if(runs)
      list(APPEND endToEnd ${source})
    endif()
  endforeach()
  if(endToEnd)
    add_executable(wine_test_${name} ${endToEnd})
    target_link_libraries(wine_test_${name} PRIVATE asm180testsupport_wine GTest::gtest_main)
    add_dependencies(wine_test_${name} asm180)
    gtest_discover_tests(wine_test_${name} TEST_PREFIX "wine." DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 LABELS wine)
  endif()
endforeach()

# Everything these tests need, without the native unit tests: cmake --build DIR --target
# asm180_wine_tests, then ctest --test-dir DIR -L wine.
add_custom_target(asm180_wine_tests)
foreach(dir ${ASM180_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(TARGET wine_test_${name})
    add_dependencies(asm180_wine_tests wine_test_${name})
  endif()
endforeach()
