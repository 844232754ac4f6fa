; strings.asm - string and block routines on the Z80 block instructions:
; length with CPIR, copy with LDIR, an overlapping move up with LDDR, search with
; CPIR, reversal in place, comparison, and conversion to upper case with output.
;
; Results: 9000H  length of TEXT (word)
;          9002H  offset of the first "w" in TEXT, FFFFH when absent; 9004H the same for "#"
;          9006H  compare TEXT with TEXT2: 0 equal, 1 TEXT greater, FFH TEXT smaller
;          9100H  TEXT copied with LDIR, then moved up by 3 with LDDR over itself
;          9200H  TEXT reversed in place
;          port 2 TEXT in upper case

        .EQU    BUF1,9100H
        .EQU    BUF2,9200H
        .EQU    SHIFT3,3

        .ORG    0
        LD      SP,0
        LD      HL,TEXT
        CALL    STRLEN
        LD      (9000H),BC

        LD      HL,TEXT         ; first "w"
        LD      A,'w'
        CALL    FIND
        LD      (9002H),HL
        LD      HL,TEXT
        LD      A,'#'
        CALL    FIND
        LD      (9004H),HL

        LD      HL,TEXT
        LD      DE,TEXT2
        CALL    STRCMP
        LD      (9006H),A

        LD      HL,TEXT         ; copy with the terminating zero
        CALL    STRLEN
        INC     BC
        PUSH    BC
        LD      HL,TEXT
        LD      DE,BUF1
        LDIR
        POP     BC              ; move up by 3: LDDR from the last byte down
        LD      HL,BUF1-1
        ADD     HL,BC
        LD      DE,BUF1-1+SHIFT3
        EX      DE,HL
        ADD     HL,BC
        EX      DE,HL
        LDDR
        LD      HL,BUF1         ; fill the 3 bytes left in front with '.'
        LD      (HL),'.'
        LD      DE,BUF1+1
        LD      BC,SHIFT3-1
        LDIR

        LD      HL,TEXT         ; copy, then reverse in place
        CALL    STRLEN
        PUSH    BC
        LD      HL,TEXT
        LD      DE,BUF2
        INC     BC
        LDIR
        POP     BC
        LD      HL,BUF2
        CALL    REVERSE

        LD      HL,TEXT         ; upper case to port 2
UPPER:  LD      A,(HL)
        OR      A
        JR      Z,UPDONE
        CP      'a'
        JR      C,UPOUT
        CP      'z'+1
        JR      NC,UPOUT
        SUB     'a'-'A'
UPOUT:  OUT     (2),A
        INC     HL
        JR      UPPER
UPDONE: HALT

; Length of the zero-ended string at HL -> BC. Uses A, HL.
STRLEN: XOR     A
        LD      B,A
        LD      C,A             ; BC = 0: CPIR may run through all 64 KiB
        CPIR
        LD      H,A             ; BC = -(length + 1); length = -BC - 1
        LD      L,A
        SCF
        SBC     HL,BC
        LD      B,H
        LD      C,L
        RET

; Offset of the first A in the zero-ended string at HL -> HL, or FFFFH.
FIND:   PUSH    HL
        PUSH    AF
        CALL    STRLEN
        POP     AF
        POP     HL
        PUSH    HL
        CPIR
        POP     DE
        JR      NZ,NOTFND       ; CPIR stops with Z set only on a match
        DEC     HL
        OR      A
        SBC     HL,DE
        RET
NOTFND: LD      HL,0FFFFH
        RET

; Compare the zero-ended strings at HL and DE: A = 0, 1 (HL greater) or FFH.
STRCMP: LD      A,(DE)
        CP      (HL)
        JR      NZ,CMPDIFF
        OR      A
        RET     Z               ; both ended together
        INC     HL
        INC     DE
        JR      STRCMP
CMPDIFF: LD     A,1
        RET     C               ; (DE) < (HL)
        LD      A,0FFH
        RET

; Reverse BC bytes at HL in place.
REVERSE: LD     D,H
        LD      E,L
        ADD     HL,BC
        DEC     HL              ; HL -> last byte, DE -> first
REVNEXT: PUSH   HL
        OR      A
        SBC     HL,DE
        POP     HL
        RET     C
        RET     Z
        LD      A,(DE)
        LD      C,(HL)
        LD      (HL),A
        LD      A,C
        LD      (DE),A
        INC     DE
        DEC     HL
        JR      REVNEXT

TEXT:   .DB     "Block moves: the Z80 way, byte by byte.",0
TEXT2:  .DB     "Block moves: the Z80 way, bytes",0
