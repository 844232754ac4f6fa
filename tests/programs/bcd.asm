; bcd.asm - decimal arithmetic: binary to decimal text, packed BCD addition and
; subtraction with DAA, decimal text to binary, and bytes to hexadecimal text.
;
; Results: 9000H  five decimal digits (ASCII) for each word of NUMBERS
;          9040H  BCDA + BCDB, 9044H BCDA - BCDB (packed BCD, 4 bytes, low byte first)
;          9048H  the carry (borrow) out of the addition and the subtraction
;          9050H  the value of each text of DECTEXT (words)
;          9060H  two hexadecimal digits (ASCII) for each byte of HEXIN

        .ORG    0
        LD      SP,0

        LD      IX,NUMBERS      ; words to decimal text
        LD      DE,9000H
        LD      B,NUMCNT
TODEC:  PUSH    BC
        LD      L,(IX+0)
        LD      H,(IX+1)
        CALL    DECIMAL
        INC     IX
        INC     IX
        POP     BC
        DJNZ    TODEC

        LD      HL,BCDA         ; packed BCD sum
        LD      DE,BCDB
        LD      IX,9040H
        LD      B,4
        OR      A
BCDADD: LD      A,(DE)
        ADC     A,(HL)
        DAA
        LD      (IX+0),A
        INC     HL
        INC     DE
        INC     IX
        DJNZ    BCDADD
        LD      A,0
        RLA
        LD      (9048H),A

        LD      HL,BCDA         ; packed BCD difference
        LD      DE,BCDB
        LD      IX,9044H
        LD      B,4
        OR      A
BCDSUB: LD      A,(HL)
        EX      DE,HL
        SBC     A,(HL)
        EX      DE,HL
        DAA
        LD      (IX+0),A
        INC     HL
        INC     DE
        INC     IX
        DJNZ    BCDSUB
        LD      A,0
        RLA
        LD      (9049H),A

        LD      HL,DECTEXT      ; decimal texts to words
        LD      IY,9050H
        LD      B,DECCNT
TOBIN:  PUSH    BC
        CALL    BINARY
        LD      (IY+0),E
        LD      (IY+1),D
        INC     IY
        INC     IY
        POP     BC
        DJNZ    TOBIN

        LD      HL,HEXIN        ; bytes to hexadecimal text
        LD      DE,9060H
        LD      B,HEXEND-HEXIN
TOHEX:  LD      A,(HL)
        RRCA
        RRCA
        RRCA
        RRCA
        CALL    HEXDIG
        LD      A,(HL)
        CALL    HEXDIG
        INC     HL
        DJNZ    TOHEX
        HALT

; HL -> five ASCII digits at DE, leading zeros kept; DE ends after them.
DECIMAL: LD     IY,POWERS
DECPOS: LD      C,(IY+0)
        LD      B,(IY+1)
        LD      A,'0'-1
DECSUB: INC     A               ; count how often the power of ten goes in
        OR      A
        SBC     HL,BC
        JR      NC,DECSUB
        ADD     HL,BC
        LD      (DE),A
        INC     DE
        INC     IY
        INC     IY
        DEC     C               ; the last power is 1
        JR      NZ,DECPOS
        RET

; The decimal digits at HL, up to a byte that is not a digit, -> DE.
; HL ends after that byte.
BINARY: LD      DE,0
BINDIG: LD      A,(HL)
        INC     HL
        SUB     '0'
        RET     C
        CP      10
        RET     NC
        PUSH    HL
        LD      H,D             ; DE * 10 = (DE * 4 + DE) * 2
        LD      L,E
        ADD     HL,HL
        ADD     HL,HL
        ADD     HL,DE
        ADD     HL,HL
        LD      E,A
        LD      D,0
        ADD     HL,DE
        EX      DE,HL
        POP     HL
        JR      BINDIG

; The low four bits of A as one hexadecimal digit at DE; DE moves on.
HEXDIG: AND     0FH
        ADD     A,90H
        DAA
        ADC     A,40H
        DAA
        LD      (DE),A
        INC     DE
        RET

POWERS: .DRW    10000,1000,100,10,1
NUMBERS: .DRW   0,1,9,10,99,100,12345,32768,65535,40960
NUMEND:
        .EQU    NUMCNT,(NUMEND-NUMBERS)/2
BCDA:   .DB     89H,67H,45H,23H ; 23456789
BCDB:   .DB     11H,99H,99H,79H ; 79999911
DECTEXT: .DB    "0",0,"7",0,"65535",0,"1024 ","99x"
        .EQU    DECCNT,5
HEXIN:  .DB     0,9,0AH,0FH,10H,5AH,0A5H,0FFH
HEXEND:
