; nest.asm - a program whose data comes from four include files nested in one
; another, each longer than the macro phase reads at once and each continuing
; after the file it includes. Only three files are open at a time, so the
; outermost is closed while the innermost is read, and opened again after it.
;
; Results: from 9000H the sums (words) of the tables 1A, 1B, 2A, 2B, 3A, 3B, 4A, 4B

        .ORG    0
        LD      SP,0
        LD      IX,SUMS
        LD      IY,9000H
        LD      B,8
NEXT:   PUSH    BC
        LD      L,(IX+0)        ; table start
        LD      H,(IX+1)
        LD      C,(IX+2)        ; table end
        LD      B,(IX+3)
        CALL    SUMBYTES
        LD      (IY+0),E
        LD      (IY+1),D
        LD      DE,4
        ADD     IX,DE
        INC     IY
        INC     IY
        POP     BC
        DJNZ    NEXT
        HALT

; The sum of the bytes from HL up to BC (not included) -> DE.
SUMBYTES: LD    DE,0
SUMNEXT: PUSH   HL
        OR      A
        SBC     HL,BC
        POP     HL
        RET     Z
        LD      A,(HL)
        ADD     A,E
        LD      E,A
        JR      NC,NOCARRY
        INC     D
NOCARRY: INC    HL
        JR      SUMNEXT

SUMS:   .DRW    T1A,T1AE,T1B,T1BE,T2A,T2AE,T2B,T2BE
        .DRW    T3A,T3AE,T3B,T3BE,T4A,T4AE,T4B,T4BE

include(nest1.inc)
