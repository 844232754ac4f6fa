; sieve.asm - the sieve of Eratosthenes over 0 to 2047 in a bit array of 256
; bytes: bit (n AND 7) of byte (n SHR 3) is set when n is not a prime. Masks are
; made with rotates, the set bits counted with RRC (HL), and single numbers tested
; with BIT on indexed bytes.
;
; Results: 9000H  number of primes below 2048 (word)
;          9002H  a byte of flags for 97, 91, 1021 and 1023: bit k set when the
;                 k-th is prime, bit k+4 cleared when it is not (starting from 0F0H)
;          port 7 the primes below 256, one byte each

        .EQU    LIMIT,2048
        .EQU    SIEVE,9100H

        .ORG    0
        LD      SP,0
        LD      HL,SIEVE        ; nothing is marked yet
        LD      (HL),0
        LD      DE,SIEVE+1
        LD      BC,LIMIT/8-1
        LDIR
        LD      HL,SIEVE
        SET     0,(HL)          ; 0 and 1 are not primes
        SET     1,(HL)

        LD      DE,2            ; DE = p
PRIME:  LD      A,E
        CP      46              ; 46 * 46 > 2047: every composite is marked
        JR      NC,SIEVED
        CALL    TESTBIT
        JR      NZ,PNEXT
        LD      HL,0            ; HL = p * p
        LD      B,E
SQUARE: ADD     HL,DE
        DJNZ    SQUARE
MARK:   LD      A,H             ; mark p*p, p*p + p, ... below LIMIT
        CP      LIMIT >> 8
        JR      NC,PNEXT
        CALL    SETBIT
        ADD     HL,DE
        JR      MARK
PNEXT:  INC     DE
        JR      PRIME

SIEVED: LD      HL,SIEVE        ; count the marked numbers
        LD      DE,0
        LD      C,LIMIT/8 & 0FFH ; 256 bytes: C runs from 0 round to 0
CBYTE:  LD      B,8
CBIT:   RRC     (HL)            ; eight turns leave the byte as it was
        JR      NC,CZERO
        INC     DE
CZERO:  DJNZ    CBIT
        INC     HL
        DEC     C
        JR      NZ,CBYTE
        LD      HL,LIMIT
        OR      A
        SBC     HL,DE
        LD      (9000H),HL

        LD      DE,2            ; the primes below 256 to port 7
LIST:   CALL    TESTBIT
        JR      NZ,LNEXT
        LD      A,E
        OUT     (7),A
LNEXT:  INC     E
        JR      NZ,LIST

        LD      IX,SIEVE        ; four numbers tested one by one
        LD      IY,9002H
        LD      (IY+0),0F0H
        BIT     97 & 7,(IX+97 >> 3)
        JR      NZ,NOT97
        SET     0,(IY+0)
        JR      T91
NOT97:  RES     4,(IY+0)
T91:    BIT     91 & 7,(IX+91 >> 3)
        JR      NZ,NOT91
        SET     1,(IY+0)
        JR      T1021
NOT91:  RES     5,(IY+0)
T1021:  BIT     1021 & 7,(IX+1021 >> 3)
        JR      NZ,NOT1021
        SET     2,(IY+0)
        JR      T1023
NOT1021: RES    6,(IY+0)
T1023:  BIT     1023 & 7,(IX+1023 >> 3)
        JR      NZ,NOT1023
        SET     3,(IY+0)
        JR      TESTED
NOT1023: RES    7,(IY+0)
TESTED: HALT

; HL -> the byte of number HL in the sieve, A = the mask of its bit.
LOCATE: LD      A,L
        AND     7
        LD      B,A
        SRL     H               ; HL := HL SHR 3
        RR      L
        SRL     H
        RR      L
        SRL     H
        RR      L
        PUSH    DE
        LD      DE,SIEVE
        ADD     HL,DE
        POP     DE
        LD      A,1
        INC     B
MASK:   DEC     B
        RET     Z
        RLCA
        JR      MASK

; Mark number HL. Keeps BC, DE, HL.
SETBIT: PUSH    HL
        PUSH    BC
        CALL    LOCATE
        OR      (HL)
        LD      (HL),A
        POP     BC
        POP     HL
        RET

; Z when number DE is a prime (its bit is clear). Keeps BC, DE, HL.
TESTBIT: PUSH   HL
        PUSH    BC
        LD      H,D
        LD      L,E
        CALL    LOCATE
        AND     (HL)
        POP     BC
        POP     HL
        RET
