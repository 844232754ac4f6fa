; sort.asm - insertion sort of a table of signed 16-bit words, in place, ascending.
; Signed comparison is SBC HL,DE with the sign flag corrected by the overflow flag.
;
; Results: 1000H  the sorted table, COUNT words, low byte first
;          9002H  the sum of the words (16 bits)

        .ORG    0
        LD      SP,0
        LD      HL,TABLE+2      ; HL -> element i, from the second one on
        LD      B,COUNT-1
SORTI:  PUSH    BC
        PUSH    HL
        LD      E,(HL)
        INC     HL
        LD      D,(HL)
        DEC     HL
        LD      (KEY),DE        ; the element to insert; HL -> the hole it leaves
SORTJ:  PUSH    HL
        LD      BC,TABLE
        OR      A
        SBC     HL,BC
        POP     HL
        JR      Z,SORTPUT       ; the hole is at the start of the table
        DEC     HL
        LD      D,(HL)
        DEC     HL
        LD      E,(HL)          ; DE = the element before the hole, HL -> it
        PUSH    HL
        LD      HL,(KEY)
        CALL    SCMP            ; carry when KEY < element
        POP     HL
        JR      NC,SORTSTP
        INC     HL              ; move the element up into the hole
        INC     HL
        LD      (HL),E
        INC     HL
        LD      (HL),D
        DEC     HL
        DEC     HL
        DEC     HL              ; the hole is now where the element was
        JR      SORTJ
SORTSTP: INC    HL
        INC     HL
SORTPUT: LD     DE,(KEY)
        LD      (HL),E
        INC     HL
        LD      (HL),D
        POP     HL
        INC     HL
        INC     HL
        POP     BC
        DJNZ    SORTI

        LD      HL,0            ; sum of the table
        LD      IX,TABLE
        LD      B,COUNT
SUM:    LD      E,(IX+0)
        LD      D,(IX+1)
        ADD     HL,DE
        INC     IX
        INC     IX
        DJNZ    SUM
        LD      (TOTAL),HL
        HALT

; Signed compare of HL with DE: carry set when HL < DE. Keeps HL and DE.
SCMP:   PUSH    HL
        OR      A
        SBC     HL,DE
        POP     HL
        JP      PO,SCMPNV       ; no overflow: the sign is right
        JP      M,SCMPGE        ; overflow turned a positive difference negative
SCMPLT: SCF
        RET
SCMPNV: JP      M,SCMPLT
SCMPGE: OR      A
        RET

        .ORG    1000H
TABLE:  .DRW    1200,-5,32767,0,-32768,77,-1,1
        .DRW    -1200,500,-500,77,32766,-32767,3,-3
        .DRW    0,1000H,-1000H,2
TABEND:
        .EQU    COUNT,(TABEND-TABLE)/2

        .ORG    9000H
KEY:    .DS     2
TOTAL:  .DS     2
