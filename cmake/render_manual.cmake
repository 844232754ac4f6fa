# Renders the manual page PAGE as plain text into TEXT, with CR LF line ends for Windows:
# cmake -DPAGE=asm180.1 -DTEXT=asm180.txt -P render_manual.cmake
find_program(GROFF groff)
find_program(MANDOC mandoc)
if(GROFF)
  # No escape sequences, no bold or underlining.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${PAGE}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
elseif(MANDOC)
  execute_process(COMMAND ${MANDOC} -T ascii ${PAGE}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
else()
  message(FATAL_ERROR "groff or mandoc is needed to render ${PAGE}")
endif()
if(failed)
  message(FATAL_ERROR "cannot render ${PAGE}")
endif()
# What is left of overstriking (a bullet is "+", backspace, "o") keeps its last character.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
