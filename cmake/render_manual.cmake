# Renders the manual page PAGE as plain text into TEXT, with CR LF line ends for Windows:
# cmake -DPAGE=asm180.1 -DTEXT=asm180.txt -P render_manual.cmake
find_program(GROFF groff)
find_program(MANDOC mandoc)
if(GROFF)
  # No escape sequences and no overstriking: plain characters only.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${PAGE}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
elseif(MANDOC)
  execute_process(COMMAND ${MANDOC} -T ascii ${PAGE} COMMAND col -b
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
else()
  message(FATAL_ERROR "groff or mandoc is needed to render ${PAGE}")
endif()
if(failed)
  message(FATAL_ERROR "cannot render ${PAGE}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
