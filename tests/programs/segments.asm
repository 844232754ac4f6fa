; segments.asm - a program spread over segments placed at different bases. A
; segment's labels are offsets from its base, so references from elsewhere add
; the base; relative jumps inside a segment need nothing added. Each segment is
; filled in several pieces, switching back and forth.
;
;   default segment  0000H   the main program, in two pieces
;   TABLES           2000H   data tables, in two pieces
;   ROUTINES         4000H   subroutines, in two pieces
;   VARS             9000H   variables (reserved only, no bytes)
;
; Results: 9000H  sum of the bytes of SQUARES (word)
;          9002H  sum of the words of WEIGHTS (word)
;          9004H  where PART2 was reached: its address (word)
;          port 5 the text MSG

        .EQU    TABBASE,2000H
        .EQU    SUBBASE,4000H
        .EQU    VARBASE,9000H
        .SEGMENT TABLES,TABBASE
        .SEGMENT ROUTINES SUBBASE
        .SEGMENT VARS,VARBASE

START:  LD      SP,0
        LD      HL,TABBASE+SQUARES
        LD      B,NSQUARES
        CALL    SUBBASE+SUMBYTES
        LD      (VARBASE+BYTESUM),DE
        LD      HL,TABBASE+WEIGHTS
        LD      B,NWEIGHTS
        CALL    SUBBASE+SUMWORDS
        LD      (VARBASE+WORDSUM),DE
        JP      PART2

TABLES
SQUARES: .DB    0,1,4,9,16,25,36,49,64,81,100,121,144,169,196,225
        .EQU    NSQUARES,16

ROUTINES
; Sum of B bytes at HL -> DE.
SUMBYTES: LD    DE,0
SBNEXT: LD      A,(HL)
        ADD     A,E
        LD      E,A
        JR      NC,SBNOC
        INC     D
SBNOC:  INC     HL
        DJNZ    SBNEXT
        RET

VARS
BYTESUM: .DS    2
WORDSUM: .DS    2
REACHED: .DS    2

.CODE
PART2:  LD      HL,PART2
        LD      (VARBASE+REACHED),HL
        LD      HL,TABBASE+MSG
        CALL    SUBBASE+PRINT
        HALT

TABLES
WEIGHTS: .DRW   1000,2000,3000,4000,5000,60000
        .EQU    NWEIGHTS,6
MSG:    .DB     "in pieces",0

ROUTINES
; Sum of B words at HL -> DE, modulo 65536.
SUMWORDS: LD    DE,0
SWNEXT: LD      A,(HL)
        INC     HL
        PUSH    HL
        LD      H,(HL)
        LD      L,A
        ADD     HL,DE
        EX      DE,HL
        POP     HL
        INC     HL
        DJNZ    SWNEXT
        RET
; The zero-ended text at HL to port 5.
PRINT:  LD      A,(HL)
        OR      A
        RET     Z
        OUT     (5),A
        INC     HL
        JR      PRINT

        .END    START
