; forward.asm - every instruction form whose operand can be left for pass 2,
; each with operands defined only at the end of the program. Moved in front of
; the code, the same constants give the same bytes, evaluated in pass 1.
;
; The program works on the 16 bytes at DATA and leaves its results from 9000H:
;          9000H  A after the indexed loads and arithmetic
;          9001H  B loaded through IY with a negative displacement
;          9002H  the bit tests: bit 0 set by BIT on an indexed byte, bit 1 by BIT on (HL)
;          9003H  IN from port PORTIN (the test feeds it)
;          9004H  the counter of the DJNZ loop
;          9005H  the byte fetched through LD HL,(nn), LD DE,(nn) and LD IX,(nn): sum of the low bytes
;          9010H  DATA after the program changed it
;          port PORTOUT  A at two points of the program, and the RST handler's mark

        .ORG    0
        JP      START
        .ORG    28H             ; the handler of RST RSTNO; .ORG needs its value in pass 1
        LD      A,MARK
        OUT     (PORTOUT),A
        RET

START:  LD      SP,0
        LD      IX,DATA
        LD      IY,DATA+OFSY
        LD      A,(IX+OFS1)     ; DATA[3]
        ADD     A,(IX+OFS1+1)   ; + DATA[4]
        SUB     (IY-OFS2)       ; - DATA[6]
        AND     MASK8
        OR      BIT8
        XOR     (IX+OFS3)       ; ^ DATA[5]
        CP      IMM8
        ADC     A,IMM8
        SBC     A,(IY+OFS5)
        LD      (9000H),A
        OUT     (PORTOUT),A
        LD      B,(IY-OFS2)
        LD      A,B
        LD      (9001H),A
        LD      (IX+OFS3),VAL1  ; displacement and value both later
        LD      (IX+4),VAL2     ; only the value later
        LD      (IY+OFS4),A     ; DATA[OFSY+OFS4], a negative displacement
        INC     (IX+OFS1)
        DEC     (IY+OFS5)
        SRL     (IX+OFS1)
        RLC     (IY+OFS5)
        SET     BITNO,(IX+OFS6) ; bit number and displacement later
        RES     BITNO,(IX+1)    ; bit number later
        SET     3,(IX+OFS7)     ; displacement later
        LD      C,0
        BIT     BITNO,(IX+OFS6)
        JR      Z,NOBIT1
        SET     0,C
NOBIT1: LD      HL,DATA+OFS7
        BIT     BITNO2,(HL)
        JR      Z,NOBIT2
        SET     1,C
NOBIT2: LD      A,C
        LD      (9002H),A
        SET     BITNO2,(HL)
        IN      A,(PORTIN)
        LD      (9003H),A
        IM      MODE
        RST     RSTNO
        LD      B,COUNT
        LD      E,0
LOOP:   INC     E
        DJNZ    LOOP
        LD      A,E
        LD      (9004H),A
        LD      HL,(ADDR)
        LD      DE,(ADDR+1)
        LD      IX,(ADDR+2)
        LD      A,L
        ADD     A,E
        LD      (SAVE),IX
        LD      HL,SAVE
        ADD     A,(HL)
        LD      (ADDR2),A
        LD      HL,DATA         ; copy DATA out
        LD      DE,9010H
        LD      BC,16
        LDIR
        JR      FINISH
        HALT                    ; never reached
FINISH: CALL    Z,LAST          ; Z is clear after ADD: no call
        CALL    NZ,LAST
        HALT
LAST:   JP      NC,LAST2
        RET
LAST2:  LD      A,IMM8
        OUT     (PORTOUT),A
        RET

DATA:   .DB     10,20,30,40,50,60,70,80
        .DB     FWDB,FWDB+1,0,0
        .DW     FWDW
        .DRW    FWDW
WORDS:  .DB     11H,22H,33H,44H
SAVE:   .DS     2

; -- constants --
        .EQU    RSTNO,28H
        .EQU    OFS1,3
        .EQU    OFSY,8
        .EQU    OFS2,2
        .EQU    OFS3,5
        .EQU    OFS4,-1
        .EQU    OFS5,1
        .EQU    OFS6,2
        .EQU    OFS7,9
        .EQU    MASK8,0FEH
        .EQU    BIT8,1
        .EQU    IMM8,44H
        .EQU    VAL1,0A5H
        .EQU    VAL2,-2
        .EQU    BITNO,6
        .EQU    BITNO2,7
        .EQU    PORTIN,0FEH
        .EQU    PORTOUT,3
        .EQU    MODE,2
        .EQU    MARK,'*'
        .EQU    COUNT,7
        .EQU    ADDR,WORDS
        .EQU    ADDR2,9005H
        .EQU    FWDB,0C0H
        .EQU    FWDW,1234H
