C1:     .CSET   FWD
C1:     .CSET   5
        .DW     C1+FWD*0
        .DW     C1
FWD:    NOP
