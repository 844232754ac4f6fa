# What the Windows zip holds, at the top of its folder: asm180.exe, which needs no DLL beside
# it, the README, the manual page as text with Windows line ends, and the examples. Included
# by cmake/packaging.cmake, which makes the zip with CPack.
install(TARGETS asm180 RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples
        FILES_MATCHING ${ASM180_EXAMPLE_FILES})

set(ASM180_MANUAL_PAGE "" CACHE FILEPATH
    "Manual page source (troff) rendered as text into the Windows zip; doc/asm180.1 if empty")
set(manual_page ${ASM180_MANUAL_PAGE})
if(NOT manual_page)
  set(manual_page ${PROJECT_SOURCE_DIR}/doc/asm180.1)
endif()
if(EXISTS ${manual_page})
  set(manual_text ${CMAKE_BINARY_DIR}/asm180.txt)
  add_custom_command(
    OUTPUT ${manual_text}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${manual_page} -DTEXT=${manual_text}
            -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    DEPENDS ${manual_page} ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    COMMENT "Rendering the manual page as text")
  add_custom_target(asm180_manual_text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION .)
else()
  message(STATUS "No manual page at ${manual_page}: the Windows zip goes without asm180.txt")
endif()

if(ASM180_TESTS AND CMAKE_OBJDUMP)
  add_test(NAME WindowsPackage.TheProgramNeedsNoDllBesideIt
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:asm180> -DOBJDUMP=${CMAKE_OBJDUMP}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake)
endif()
