; branches.asm - relative jumps at the ends of their range. Every jump below
; covers exactly +127 or -128 bytes (counted from the byte after the jump), over
; or back across HALT bytes, so that a distance off by one stops the program
; early. Each path that is taken sets one bit in C.
;
; Results: 9000H  the bits of C: all of 0 to 7 when every jump arrived
;          9001H  the count of the DJNZ loop whose jump goes back 128 bytes

        .ORG    0
        LD      SP,0
        LD      C,0
        JP      TEST1

; JR 127 bytes forward, then JR NZ 128 bytes back.
        .ORG    100H
TEST1:  JR      FWD1
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H
FWD1:   SET     0,C
        JR      TOBACK          ; forward to the backward jump
BACK1:  SET     1,C
        JP      TEST3
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H
TOBACK: OR      1               ; NZ
        JR      NZ,BACK1

; JR Z 127 bytes forward, then JR C 128 bytes back.
        .ORG    300H
TEST3:  XOR     A               ; Z
        JR      Z,FWD3
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H
FWD3:   SET     2,C
        JR      TOBACK4
BACK4:  SET     3,C
        JP      TEST5
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
TOBACK4: SCF
        JR      C,BACK4

; DJNZ whose loop is 128 bytes long.
        .ORG    500H
TEST5:  LD      B,5
        LD      E,0
LOOP5:  INC     E
        JR      SKIP5
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H
SKIP5:  DJNZ    LOOP5
        LD      A,E
        LD      (9001H),A
        SET     4,C

; JR NC 127 bytes forward, and jumps across 8000H in both directions.
        .ORG    600H
TEST6:  OR      A               ; NC
        JR      NC,FWD6
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H,76H
        .DB     76H,76H,76H,76H,76H,76H,76H
FWD6:   SET     5,C
        JP      TEST7

        .ORG    7FF0H
TEST7:  JR      UP7
        HALT
DOWN7:  SET     7,C
        JR      DONE
        .ORG    8005H
UP7:    SET     6,C
        JR      DOWN7

DONE:   LD      A,C
        LD      (9000H),A
        HALT
