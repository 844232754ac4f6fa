; counter.asm - counts on the console port, to be stepped through in a debugger.
;
; Most of its code comes from the macros of lib/macros.inc and the routines of
; lib/show.inc; asm180 maps every instruction to the line where it was written,
; a macro's code to the line that calls it:
;
;   asm180 --bin --sld --xref counter
;
; writes counter.bin (the code from address 0), counter.sld (for the DeZog
; debugger in VS Code, started by .vscode/launch.json) and counter.xrf (where
; each symbol is defined and used), beside counter.obj and counter.lst.

include(lib/macros.inc)dnl

        .ORG    0
START:  LD      SP,STACKTOP
        LD      HL,0
LOOP:   INC     HL
        SAVE
        CALL    SHOWHL          ; the count in hexadecimal
        RESTORE
        NEWLINE
        JR      LOOP

include(lib/show.inc)dnl

STACKTOP: .CEQU 0FFFEH
        .END    START
