; muldiv.asm - unsigned 16 x 16 -> 32 bit multiplication and 32 / 16 bit division
; by shifting and adding or subtracting, run over tables of operands.
;
; Results: 9000H  one 32-bit product per MULTAB entry (low byte first)
;          9100H  per DIVTAB entry a 32-bit quotient and a 16-bit remainder

        .ORG    0
        LD      SP,0
        LD      IX,MULTAB
        LD      IY,MULRES
        LD      B,MULCNT
MLOOP:  PUSH    BC
        LD      L,(IX+0)
        LD      H,(IX+1)
        LD      E,(IX+2)
        LD      D,(IX+3)
        CALL    MUL16
        LD      (IY+0),L
        LD      (IY+1),H
        LD      (IY+2),E
        LD      (IY+3),D
        LD      BC,4
        ADD     IX,BC
        ADD     IY,BC
        POP     BC
        DJNZ    MLOOP

        LD      IX,DIVTAB
        LD      IY,DIVRES
        LD      B,DIVCNT
DLOOP:  PUSH    BC
        LD      L,(IX+0)
        LD      H,(IX+1)
        LD      E,(IX+2)
        LD      D,(IX+3)
        LD      C,(IX+4)
        LD      B,(IX+5)
        CALL    DIV32
        LD      (IY+0),L
        LD      (IY+1),H
        LD      (IY+2),E
        LD      (IY+3),D
        LD      (IY+4),C
        LD      (IY+5),B
        LD      BC,6
        ADD     IX,BC
        ADD     IY,BC
        POP     BC
        DJNZ    DLOOP
        HALT

; HL * DE -> DE:HL, unsigned. Uses A, B, C.
MUL16:  LD      B,H
        LD      C,L             ; BC = multiplicand
        LD      HL,0
        LD      A,16
MULBIT: ADD     HL,HL           ; shift the product and the multiplier left together
        RL      E
        RL      D
        JR      NC,MULNEXT      ; the multiplier bit shifted out was 0
        ADD     HL,BC
        JR      NC,MULNEXT
        INC     DE
MULNEXT: DEC    A
        JR      NZ,MULBIT
        RET

; DE:HL / BC -> quotient DE:HL, remainder BC, unsigned. The remainder is kept in
; the alternate HL, the divisor in the alternate BC. Uses A.
DIV32:  PUSH    BC
        EXX
        POP     BC
        LD      HL,0
        EXX
        LD      A,32
DIVBIT: ADD     HL,HL           ; the top bit of the dividend moves into the remainder
        RL      E
        RL      D
        EXX
        ADC     HL,HL
        JR      C,DIVSUB        ; a 17-bit remainder is above any divisor
        OR      A
        SBC     HL,BC
        JR      NC,DIVONE
        ADD     HL,BC           ; the divisor did not go in: restore
        EXX
        JR      DIVNEXT
DIVSUB: OR      A
        SBC     HL,BC
DIVONE: EXX
        INC     L               ; a quotient bit; the shift left made it 0
DIVNEXT: DEC    A
        JR      NZ,DIVBIT
        EXX
        PUSH    HL
        EXX
        POP     BC
        RET

MULTAB: .DRW    0,0
        .DRW    1,1
        .DRW    0FFFFH,0FFFFH
        .DRW    1234H,5678H
        .DRW    100,1000
        .DRW    8000H,2
        .DRW    0FFFFH,1
        .DRW    3,0AAABH
        .DRW    40503,1993
MULEND:
        .EQU    MULCNT,(MULEND-MULTAB)/4

; dividend low word, dividend high word, divisor
DIVTAB: .DRW    0,0,1
        .DRW    100,0,7
        .DRW    0FFFFH,0FFFFH,0FFFFH
        .DRW    5678H,1234H,1
        .DRW    5678H,1234H,1234H
        .DRW    0,8000H,3
        .DRW    12345,0,12346
        .DRW    0FFFFH,0FFFFH,2
        .DRW    0D8D9H,9H,10
DIVEND:
        .EQU    DIVCNT,(DIVEND-DIVTAB)/6

        .ORG    9000H
MULRES: .DS     4*MULCNT
        .ORG    9100H
DIVRES: .DS     6*DIVCNT
