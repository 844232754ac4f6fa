; big.asm - a table of 4096 words made by macros that repeat one entry 4, 16,
; 256 and 4096 times, each entry naming a constant defined at the end of the
; source. So many operands left for pass 2 no longer fit the assembler's
; in-memory stores; the program is the same whether or not they overflow.
;
; Results: 9000H  the sum of the words of TABLE (16 bits)
;          9002H  the number of words

define(idx,0)
define(entry,`        .DRW    BASE+3*idx
define(`idx',iner(idx))dnl')
define(x4,`entry
entry
entry
entry
')
define(x16,`x4`'x4`'x4`'x4')
define(x256,`x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16`'x16')

        .ORG    0
        LD      SP,0
        LD      HL,TABLE
        LD      BC,COUNT
        LD      (9002H),BC
        LD      DE,0
SUM:    LD      A,(HL)
        INC     HL
        ADD     A,E
        LD      E,A
        LD      A,(HL)
        INC     HL
        ADC     A,D
        LD      D,A
        DEC     BC
        LD      A,B
        OR      C
        JR      NZ,SUM
        LD      (9000H),DE
        HALT

TABLE:
x256
x256
x256
x256
x256
x256
x256
x256
x256
x256
x256
x256
x256
x256
x256
x256
TEND:
        .EQU    COUNT,(TEND-TABLE)/2
        .EQU    BASE,1000H
