# The Windows zip (cpack, or the target "package"): asm180.exe, which needs no DLL beside it,
# the README, the manual page as text and the examples.
install(TARGETS asm180 RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples FILES_MATCHING PATTERN "*.asm")

# The manual page, rendered to plain text with Windows line ends, once there is one.
set(ASM180_MANUAL_PAGE "" CACHE FILEPATH "Manual page source (troff) for the Windows zip")
if(NOT ASM180_MANUAL_PAGE)
  foreach(candidate doc/asm180.1 man/asm180.1 docs/asm180.1 asm180.1)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${candidate})
      set(ASM180_MANUAL_PAGE ${PROJECT_SOURCE_DIR}/${candidate})
      break()
    endif()
  endforeach()
endif()
if(ASM180_MANUAL_PAGE)
  set(manual_text ${CMAKE_BINARY_DIR}/asm180.txt)
  add_custom_command(
    OUTPUT ${manual_text}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${ASM180_MANUAL_PAGE} -DTEXT=${manual_text}
            -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    DEPENDS ${ASM180_MANUAL_PAGE} ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
    COMMENT "Rendering the manual page as text")
  add_custom_target(asm180_manual_text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION .)
else()
  message(STATUS "No manual page yet: the Windows zip goes without asm180.txt")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME asm180)
set(CPACK_PACKAGE_VENDOR "the asm180 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cross-assembler for the Z80 and HD64180")
set(CPACK_PACKAGE_FILE_NAME asm180-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

if(ASM180_TESTS AND CMAKE_OBJDUMP)
  add_test(NAME WindowsPackage.TheProgramNeedsNoDllBesideIt
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:asm180> -DOBJDUMP=${CMAKE_OBJDUMP}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake)
endif()
