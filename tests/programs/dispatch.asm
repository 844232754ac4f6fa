; dispatch.asm - a byte-code interpreter for a small stack machine. Each byte code
; selects its handler from a table of addresses through JP (HL); every handler
; returns to the fetch loop through JP (IX). The machine stack is the data stack.
;
; Results: 9000H  the words stored by the byte-code program, in order
;          9080H  number of byte codes executed (word)
;          port 3 the low bytes written by OPOUT

        .EQU    OPEND,0         ; stop
        .EQU    OPLIT,1         ; push the word that follows
        .EQU    OPADD,2         ; a b -- a+b
        .EQU    OPSUB,3         ; a b -- a-b
        .EQU    OPMUL,4         ; a b -- a*b (low 16 bits)
        .EQU    OPDUP,5         ; a -- a a
        .EQU    OPSWAP,6        ; a b -- b a
        .EQU    OPNEG,7         ; a -- -a
        .EQU    OPOUT,8         ; a --   low byte to port 3
        .EQU    OPSTORE,9       ; a --   store at the next result word
        .EQU    OPJNZ,10        ; a --   jump by the signed byte that follows if a is not 0
        .EQU    OPOVER,11       ; a b -- a b a
        .EQU    OPDROP,12       ; a --

        .ORG    0
        LD      SP,0
        LD      IY,PROG         ; byte-code pointer
        LD      IX,NEXT         ; where every handler goes back to
        LD      DE,9000H        ; next result word
        LD      HL,0
        LD      (9080H),HL
NEXT:   LD      HL,(9080H)
        INC     HL
        LD      (9080H),HL
        LD      A,(IY+0)
        INC     IY
        CP      OPCOUNT
        JR      NC,BADOP
        ADD     A,A
        LD      C,A
        LD      B,0
        LD      HL,OPTABLE
        ADD     HL,BC
        LD      A,(HL)
        INC     HL
        LD      H,(HL)
        LD      L,A
        JP      (HL)

BADOP:  LD      A,0EEH
        OUT     (3),A
DOEND:  HALT

DOLIT:  LD      L,(IY+0)
        LD      H,(IY+1)
        INC     IY
        INC     IY
        PUSH    HL
        JP      (IX)
DOADD:  POP     HL
        POP     BC
        ADD     HL,BC
        PUSH    HL
        JP      (IX)
DOSUB:  POP     BC
        POP     HL
        OR      A
        SBC     HL,BC
        PUSH    HL
        JP      (IX)
DOMUL:  POP     BC
        POP     HL
        PUSH    DE
        CALL    MUL
        POP     DE
        PUSH    HL
        JP      (IX)
DODUP:  POP     HL
        PUSH    HL
        PUSH    HL
        JP      (IX)
DOSWAP: POP     HL
        EX      (SP),HL
        PUSH    HL
        JP      (IX)
DONEG:  POP     BC
        LD      HL,0
        OR      A
        SBC     HL,BC
        PUSH    HL
        JP      (IX)
DOOUT:  POP     HL
        LD      A,L
        OUT     (3),A
        JP      (IX)
DOSTORE: POP    HL
        EX      DE,HL
        LD      (HL),E
        INC     HL
        LD      (HL),D
        INC     HL
        EX      DE,HL
        JP      (IX)
DOJNZ:  POP     HL
        LD      C,(IY+0)
        INC     IY
        LD      A,H
        OR      L
        JR      Z,JNZDONE
        LD      B,0
        BIT     7,C             ; extend the sign of the offset
        JR      Z,JNZPOS
        DEC     B
JNZPOS: ADD     IY,BC
JNZDONE: JP     (IX)
DOOVER: POP     HL
        POP     BC
        PUSH    BC
        PUSH    HL
        PUSH    BC
        JP      (IX)
DODROP: POP     HL
        JP      (IX)

; HL * BC -> HL, low 16 bits. Uses A, B, C, D, E.
MUL:    LD      D,H
        LD      E,L
        LD      HL,0
        LD      A,16
MULBIT: ADD     HL,HL
        SLA     C
        RL      B
        JR      NC,MULNEXT
        ADD     HL,DE
MULNEXT: DEC    A
        JR      NZ,MULBIT
        RET

OPTABLE: .DRW   DOEND,DOLIT,DOADD,DOSUB,DOMUL,DODUP,DOSWAP,DONEG
        .DRW    DOOUT,DOSTORE,DOJNZ,DOOVER,DODROP
OPTEND:
        .EQU    OPCOUNT,(OPTEND-OPTABLE)/2

; (3 + 4) * 5 - 2
PROG:   .DB     OPLIT
        .DRW    3
        .DB     OPLIT
        .DRW    4
        .DB     OPADD,OPLIT
        .DRW    5
        .DB     OPMUL,OPLIT
        .DRW    2
        .DB     OPSUB,OPSTORE
; 1 + 2 + ... + 100
        .DB     OPLIT
        .DRW    0
        .DB     OPLIT
        .DRW    100
SUMLOOP: .DB    OPSWAP,OPOVER,OPADD,OPSWAP,OPLIT
        .DRW    1
        .DB     OPSUB,OPDUP,OPJNZ,SUMLOOP-*-4   ; from the byte after the offset
        .DB     OPDROP,OPSTORE
; 8! and the low word of 10!
        .DB     OPLIT
        .DRW    1
        .DB     OPLIT
        .DRW    8
FACLOOP: .DB    OPSWAP,OPOVER,OPMUL,OPSWAP,OPLIT
        .DRW    1
        .DB     OPSUB,OPDUP,OPJNZ,FACLOOP-*-4   ; from the byte after the offset
        .DB     OPDROP,OPDUP,OPSTORE
        .DB     OPLIT
        .DRW    90
        .DB     OPMUL,OPSTORE
; negation, and a countdown written to the port: 5 4 3 2 1
        .DB     OPLIT
        .DRW    1234
        .DB     OPNEG,OPSTORE
        .DB     OPLIT
        .DRW    5
DOWN:   .DB     OPDUP,OPOUT,OPLIT
        .DRW    1
        .DB     OPSUB,OPDUP,OPJNZ,DOWN-*-4   ; from the byte after the offset
        .DB     OPDROP,OPEND
