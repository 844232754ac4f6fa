; tables.asm - data tables in every form the assembler offers: .DB with numbers in
; each notation, character constants with escapes and strings; .DW (high byte
; first) and .DRW (low byte first, the Z80's own order); and tables of
; expression values. The program turns the .DW table into Z80 words and adds up
; the other tables.
;
; Results: 9000H  the words of BIGEND, converted to low byte first
;          9010H  sum of the words of LITTLE (word)
;          9012H  number of bytes equal to 0FFH in ALLFF
;          9013H  sum of the bytes of CHARS, modulo 256
;          9014H  sum of the words of EXPRS (word)

        .ORG    0
        LD      SP,0
        LD      HL,BIGEND       ; swap each word of BIGEND into 9000H
        LD      DE,9000H
        LD      B,NBIG
SWAP:   LD      C,(HL)          ; the high byte comes first
        INC     HL
        LD      A,(HL)
        INC     HL
        LD      (DE),A
        INC     DE
        LD      A,C
        LD      (DE),A
        INC     DE
        DJNZ    SWAP

        LD      HL,LITTLE
        LD      B,NBIG
        CALL    WORDSUM
        LD      (9010H),DE

        LD      HL,ALLFF        ; count the bytes that are 0FFH
        LD      BC,CHARS-ALLFF
        LD      E,0
        LD      A,0FFH
COUNT:  CPI                     ; Z on a match; P/V clear once BC is 0
        JP      PO,LASTONE
        JR      NZ,COUNT
        INC     E
        JR      COUNT
LASTONE: JR     NZ,COUNTED
        INC     E
COUNTED: LD     A,E
        LD      (9012H),A

        LD      HL,CHARS
        LD      B,STRINGS-CHARS
        XOR     A
CHARSUM: ADD    A,(HL)
        INC     HL
        DJNZ    CHARSUM
        LD      (9013H),A

        LD      HL,EXPRS
        LD      B,NEXPRS        ; an operand that begins with "(" would be an address
        CALL    WORDSUM
        LD      (9014H),DE
        HALT

; Sum of B words at HL (low byte first) -> DE.
WORDSUM: LD     DE,0
WSNEXT: LD      A,(HL)
        INC     HL
        PUSH    HL
        LD      H,(HL)
        LD      L,A
        ADD     HL,DE
        EX      DE,HL
        POP     HL
        INC     HL
        DJNZ    WSNEXT
        RET

        .ORG    1000H
; 255 written thirteen ways
ALLFF:  .DB     0FFH,255,377Q,0377,11111111B,0xFF,$FF
        .DB     H'FF,X'FF,D'255,O'377,Q'377,B'11111111
CHARS:  .DB     'A','\n','\x41','\101','\\','\'','"'
        .DB     '\t','\r','\0',' '
STRINGS: .DB    "AB",0,-1,"tab\tend",0
        .DB     "quote\" and \\",0

BIGEND: .DW     1234H,0ABCDH,-2,LITTLE
LITTLE: .DRW    1234H,0ABCDH,-2,BIGEND
        .EQU    NBIG,4

; Expression values: precedence, signed division, shifts and wrap-around.
EXPRS:  .DRW    2+3*4,2*3+4,(2+3)*4,1+2&3,6&3+1
        .DRW    -2*3,--5,~0,5 NOT 1,7/2,-7/2,-7 MOD 2,-7%2
        .DRW    1 SHL 15,1 SHL 16,8000H SHR 15,1<<3,0F0H>>4
        .DRW    0FFFFH+1,256*256,6 AND 3,6 OR 9,6 XOR 3,5|2,5^1
        .DRW    LITTLE-BIGEND,EXPEND-EXPRS
EXPEND:
        .EQU    NEXPRS,(EXPEND-EXPRS)/2
