; hello.asm - the first program to assemble: writes a greeting to an output port.
;
;   asm180 hello.asm          writes hello.obj (Intel HEX) and the listing hello.lst
;   asm180 hello.asm +AM      writes Motorola S-records instead
;
; The program starts at 0100H (named by .END), prints the text at MESSAGE on
; port 1, one OUT per character, leaves the number of characters in B and halts.

CONSOLE: .CEQU  1               ; output port of the terminal

        .ORG    100H
START:  LD      SP,STACK
        LD      HL,MESSAGE
        LD      B,0             ; characters written
NEXT:   LD      A,(HL)
        OR      A               ; the text ends with a zero byte
        JR      Z,DONE
        OUT     (CONSOLE),A
        INC     HL
        INC     B
        JR      NEXT
DONE:   HALT

MESSAGE: .DB    "Hello, world",13,10,0

        .ORG    0F000H
        .DS     64              ; room for the stack, which grows down from STACK
STACK:

        .END    START
