; records.asm - a table of fixed-size records worked through with IX and IY and
; field displacements defined by .EQU: counting, summing, flags set and tested
; with bit operations, a computed field, the best record copied out, and the
; table walked backwards with negative displacements.
;
; Record layout (RECSIZE bytes): F_ID byte, F_AGE byte, F_SCORE word,
; F_FLAGS byte (bit 0 active, bit 7 set here for an age of 60 or more; bit 0 is
; cleared here for a score below 100), F_BONUS byte (computed here).
;
; Results: 9000H  active records, 9001H seniors, 9002H sum of ages (word),
;          9004H  best score (word), 9006H its ID, 9007H rotating checksum of IDs,
;          9010H  a copy of the best record; the table itself is updated in place;
;          port 4 the IDs from the last record to the first

        .EQU    F_ID,0
        .EQU    F_AGE,1
        .EQU    F_SCORE,2
        .EQU    F_FLAGS,4
        .EQU    F_BONUS,5
        .EQU    RECSIZE,6
        .EQU    RESULTS,9000H
        .EQU    BEST,9010H

        .ORG    0
        LD      SP,0
        LD      IY,RESULTS
        LD      (IY+0),0
        LD      (IY+1),0
        LD      (IY+2),0
        LD      (IY+3),0
        LD      (IY+4),0
        LD      (IY+5),0
        LD      (IY+6),0FFH
        LD      (IY+7),0
        LD      IX,RECORDS
        LD      B,RECCNT
RECLOOP: LD     A,(IX+F_AGE)
        CP      60
        JR      C,YOUNG
        SET     7,(IX+F_FLAGS)
        INC     (IY+1)
YOUNG:  ADD     A,(IY+2)        ; sum of ages, 16 bits
        LD      (IY+2),A
        LD      A,(IY+3)
        ADC     A,0
        LD      (IY+3),A
        BIT     0,(IX+F_FLAGS)
        JR      Z,INACTIVE
        INC     (IY+0)
INACTIVE: LD    A,(IX+F_AGE)    ; bonus: half the age, 10 more when active
        SRL     A
        BIT     0,(IX+F_FLAGS)
        JR      Z,NOEXTRA
        ADD     A,10
NOEXTRA: LD     (IX+F_BONUS),A
        LD      A,(IY+7)        ; checksum: rotate left, then add the ID by XOR
        RLCA
        XOR     (IX+F_ID)
        LD      (IY+7),A
        LD      L,(IX+F_SCORE)  ; best score: strictly greater wins
        LD      H,(IX+F_SCORE+1)
        LD      E,(IY+4)
        LD      D,(IY+5)
        OR      A
        SBC     HL,DE
        JR      C,NOTBEST
        JR      Z,NOTBEST
        LD      A,(IX+F_SCORE)
        LD      (IY+4),A
        LD      A,(IX+F_SCORE+1)
        LD      (IY+5),A
        LD      A,(IX+F_ID)
        LD      (IY+6),A
        LD      (BESTPTR),IX
NOTBEST: LD     A,(IX+F_SCORE+1) ; a score below 100 ends the active state
        OR      A
        JR      NZ,KEEP
        LD      A,(IX+F_SCORE)
        CP      100
        JR      NC,KEEP
        RES     0,(IX+F_FLAGS)
KEEP:   LD      DE,RECSIZE
        ADD     IX,DE
        DJNZ    RECLOOP

        LD      HL,(BESTPTR)    ; copy the best record
        LD      DE,BEST
        LD      BC,RECSIZE
        LDIR

        LD      B,RECCNT        ; IX is just past the last record: walk back
BACK:   LD      A,(IX-RECSIZE+F_ID)
        OUT     (4),A
        LD      DE,-RECSIZE
        ADD     IX,DE
        DJNZ    BACK
        HALT

BESTPTR: .DRW   0

;               ID  age      score     flags bonus
RECORDS: .DB    17, 34
        .DRW    250
        .DB     1, 0
        .DB     3, 61
        .DRW    1200
        .DB     1, 0
        .DB     42, 25
        .DRW    99
        .DB     1, 0
        .DB     8, 70
        .DRW    1200
        .DB     0, 0
        .DB     99, 59
        .DRW    1201
        .DB     1, 0
        .DB     5, 60
        .DRW    0
        .DB     0, 0
        .DB     64, 255
        .DRW    65535
        .DB     1, 0
        .DB     200, 18
        .DRW    100
        .DB     1, 0
RECEND:
        .EQU    RECCNT,(RECEND-RECORDS)/RECSIZE
