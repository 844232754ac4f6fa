; directives.asm - the directives the other programs do not need: .OPDEF aliases
; of a mnemonic, a register, a condition, a directive and a symbol; .ALIGN, .RS,
; .NULL, .TITLE, .EJECT, and .COMMAND, which here selects S-records for the
; object file whatever the command line asked for.
;
; Results: 9000H  A computed through the aliases
;          9001H  the low byte of the address of WORDS (even)
;          9002H  the sum of the words at WORDS (word)
;          9004H  the address of AFTER, placed after 8 reserved bytes (word)

        .TITLE  "Directives at work"
        .COMMAND +AM ; the object file holds S-records
        .EQU    TENVAL,10
        .OPDEF  MOVE,LD
        .OPDEF  ACC,A
        .OPDEF  ZERO,Z
        .OPDEF  ORIGIN,.ORG
        .OPDEF  TEN,TENVAL
        .OPDEF  PLUS,ADD

        ORIGIN  0
        MOVE    SP,0
        MOVE    ACC,TEN
        PLUS    ACC,ACC         ; 20
        PLUS    ACC,TEN         ; 30
        CP      30
        JR      ZERO,ISTHIRTY
        MOVE    ACC,0FFH
ISTHIRTY: MOVE  (9000H),ACC
        .NULL   this line is ignored, even LD A, and words like .ORG 5
        MOVE    HL,WORDS
        MOVE    A,L
        MOVE    (9001H),A
        MOVE    B,NWORDS
        MOVE    DE,0
SUMW:   MOVE    A,(HL)
        INC     HL
        PLUS    A,E
        MOVE    E,A
        MOVE    A,(HL)
        INC     HL
        ADC     A,D
        MOVE    D,A
        DJNZ    SUMW
        MOVE    (9002H),DE
        MOVE    HL,AFTER
        MOVE    (9004H),HL
        HALT
        .EJECT

ODD:    .DB     1,2,3           ; leaves the counter odd
WORDS:  .ALIGN
        .DRW    1000,2000,-3000,4
        .EQU    NWORDS,4
BUFFER: .RS     8
AFTER:  .DB     0AAH
