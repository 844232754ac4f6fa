        .ORG    0
        JR      NEAR
        RST     VEC
        IM      MODE
        BIT     BITNO,(IX+DISP)
        LD      (IY+DISP),VAL
        JP      FAR
        .DW     FAR
NEAR:   RST     BAD
BITNO:  .CEQU   9
DISP:   .CEQU   200
VEC:    .CEQU   38H
MODE:   .CEQU   2
VAL:    .CEQU   300
BAD:    .CEQU   9
FAR:    .CEQU   1234H
