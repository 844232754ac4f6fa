# Installation in the GNU layout, the shell completions, and the packages made by CPack.
# Included once, at the end of the top-level CMakeLists.txt. Another platform adds its
# generator where CPACK_GENERATOR is chosen below.
include(GNUInstallDirs)

# The completions for bash and zsh are made from one list of the long options.
set(ASM180_LONG_OPTIONS_FILE ${PROJECT_SOURCE_DIR}/completions/long-options.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ASM180_LONG_OPTIONS_FILE})
file(STRINGS ${ASM180_LONG_OPTIONS_FILE} ASM180_LONG_OPTION_LINES REGEX "^--")
set(ASM180_LONG_OPTIONS "")
foreach(option IN LISTS ASM180_LONG_OPTION_LINES)
  string(STRIP "${option}" option)
  string(APPEND ASM180_LONG_OPTIONS " '${option}'")
endforeach()
string(STRIP "${ASM180_LONG_OPTIONS}" ASM180_LONG_OPTIONS)
set(ASM180_BASH_COMPLETION ${PROJECT_BINARY_DIR}/completions/asm180)
set(ASM180_ZSH_COMPLETION ${PROJECT_BINARY_DIR}/completions/_asm180)
configure_file(${PROJECT_SOURCE_DIR}/completions/asm180.bash.in ${ASM180_BASH_COMPLETION} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/completions/_asm180.in ${ASM180_ZSH_COMPLETION} @ONLY)

# The example sources, the build files of the example project (examples/blink) and the
# editor examples (examples/editors), in both layouts.
set(ASM180_EXAMPLE_FILES PATTERN "*.asm" PATTERN "*.ASM" PATTERN "*.inc" PATTERN "Makefile"
    PATTERN "CMakeLists.txt" PATTERN "*.json" PATTERN "README.md" PATTERN "*.lua" PATTERN "*.el"
    PATTERN "*.toml")

if(WIN32)
  # One folder: asm180.exe, the README, the manual page as text and the examples.
  include(${CMAKE_CURRENT_LIST_DIR}/windows_package.cmake)
else()
  install(TARGETS asm180 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          FILES_MATCHING ${ASM180_EXAMPLE_FILES})
  install(FILES doc/asm180.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${ASM180_BASH_COMPLETION}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${ASM180_ZSH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()

# Tests of what is installed: the manual page, the completions, and that the list of long
# options keeps up with the program.
if(ASM180_TESTS)
  find_program(ASM180_GROFF groff)
  if(ASM180_GROFF)
    add_test(NAME ManualPageRendersWithoutWarnings
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/man_page_test.sh
                     ${PROJECT_SOURCE_DIR}/doc/asm180.1 ${PROJECT_VERSION})
  endif()
  if(NOT CMAKE_CROSSCOMPILING)  # it runs asm180 --help from a shell script
    add_test(NAME LongOptionsAreDocumentedAndCompleted
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/long_options_test.sh
                     $<TARGET_FILE:asm180> ${ASM180_LONG_OPTIONS_FILE}
                     ${PROJECT_SOURCE_DIR}/doc/asm180.1)
  endif()
  find_program(ASM180_BASH bash)
  if(ASM180_BASH)
    add_test(NAME BashCompletionOffersSwitchesOptionsAndSources
             COMMAND ${ASM180_BASH} ${PROJECT_SOURCE_DIR}/tests/package/bash_completion_test.sh
                     ${ASM180_BASH_COMPLETION})
  endif()
  find_program(ASM180_ZSH zsh)
  if(ASM180_ZSH)
    add_test(NAME ZshCompletionIsValidZsh COMMAND ${ASM180_ZSH} -n ${ASM180_ZSH_COMPLETION})
  endif()
endif()

set(CPACK_PACKAGE_NAME asm180)
set(CPACK_PACKAGE_VENDOR "the asm180 developers")
set(CPACK_PACKAGE_CONTACT "the asm180 developers <asm180@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Cross-assembler for the Z80 and HD64180 with a text macro preprocessor")
set(CPACK_PACKAGE_DESCRIPTION
    "asm180 assembles one source for the Zilog Z80, with the instructions that the Hitachi HD64180 adds, after a text macro preprocessor has expanded it, and writes Intel HEX or Motorola S-records, a paged listing with a symbol table and a symbol file.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})

# Debian: the package holds files under /usr only, with no configuration files and no
# maintainer scripts, so that installing and removing it touch nothing of the user's.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# xz, as dpkg-deb compresses by default: the program carries its C++ runtime.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(ASM180_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ASM180_DPKG_SHLIBDEPS)
  # The dependencies are those of the executable: the C library, as the C++ runtime is
  # linked in (a build other than Release uses the shared one, and says so too).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR TGZ DEB)
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(UNIX)
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
