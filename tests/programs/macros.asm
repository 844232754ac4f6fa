; macros.asm - a program that needs the macro phase: macros from an included
; file build a table by recursion, unroll a loop, write characters through a
; line-form macro, count their arguments and choose text with ifelse.
;
; Results: 9000H  sum of the bytes of SQTABLE, the squares of 0 to 15 (word)
;          9002H  1 doubled by eight unrolled ADD HL,HL (word)
;          9004H  the bytes from COUNTED to TAGEND: the count, the items and a name
;          port 6 the text written by outc

include(macros.inc)

        .ORG    0
        LD      SP,0
        LD      HL,SQTABLE
        LD      B,SQEND-SQTABLE
        LD      DE,0
SUM:    LD      A,(HL)
        ADD     A,E
        LD      E,A
        JR      NC,NOCARRY
        INC     D
NOCARRY: INC    HL
        DJNZ    SUM
        LD      (9000H),DE

        LD      HL,1
repeat(8,`        ADD     HL,HL')
        LD      (9002H),HL

        LD      HL,COUNTED
        LD      DE,9004H
        LD      BC,TAGEND-COUNTED
        LDIR

        outc 'M'
        outc 'a'
        outc 'c'
        outc 'r'
        outc 'o'
ifelse(PORT,6,`        outc 33',`        outc 63')
        HALT

SQTABLE:
squares(0,16)
SQEND:
COUNTED:
withcount(10,20,30,40,50)
NAME:
tag
TAGEND:
