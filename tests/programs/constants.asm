; constants.asm - symbols given values by .EQU, .SET, .CEQU and .CSET, many of
; them used before the line that defines them. A value known when pass 1 meets
; its definition can be used anywhere; an equate whose expression names a label
; further down gets its value in pass 2 and is used after its definition. A
; .SET symbol has the value of its last .SET up to that line, and a use before
; the first .SET sees the last value of all.
;
; Results (words, except 9002H):
;          9000H  LATER       9002H  SMALL (byte)   9003H  STEP before any .SET
;          9005H  STEP after .SET STEP,10           9007H  STEP after .SET STEP,STEP*3
;          9009H  SIZE        900BH  TWICE          900DH  ONE, TWO: and THREE: together
;          900FH  COUNT after three .CSET           9011H  MASK
;          9013H  the loop below run SMALL times: 2 * SMALL

        .EQU    SIZE,TAIL-START ; TAIL is further down: known in pass 2
        .EQU    TWICE,SIZE*2

        .ORG    0
START:  LD      SP,0
        LD      HL,LATER
        LD      (9000H),HL
        LD      A,SMALL
        LD      (9002H),A
        LD      HL,STEP
        LD      (9003H),HL
        .SET    STEP,10
        LD      HL,STEP
        LD      (9005H),HL
        .SET    STEP,STEP*3
        LD      HL,STEP
        LD      (9007H),HL
        LD      HL,SIZE
        LD      (9009H),HL
        LD      HL,TWICE
        LD      (900BH),HL
        LD      HL,ONE+TWO+THREE
        LD      (900DH),HL
COUNT:  .CSET   1
COUNT:  .CSET   COUNT+1
COUNT:  .CSET   COUNT*5
        LD      HL,COUNT
        LD      (900FH),HL
        LD      HL,MASK
        LD      (9011H),HL
        LD      B,SMALL
        LD      HL,0
LOOP:   INC     HL
        INC     HL
        DJNZ    LOOP
        LD      (9013H),HL
        HALT
TAIL:

        .EQU    LATER,1234H
SMALL:  .CEQU   'Z'-'A'
ONE:    .CEQU   1
TWO:    THREE:  .CEQU   ONE+1
        .SET    STEP,STEP+7
MASK:   .CEQU   (1 SHL SMALL/5) - 1 | 8000H
