; the undocumented Z80 instructions
        .ORG    100H
START:  LD      IX,1234H
        LD      IXH,56H
        LD      A,IYL
        ADD     A,XL
        LD      YH,A
        INC     IXL
        SLL     B
        SL1     (IY+2)
        IN      F,(C)
        IN      (C)
        OUT     (C),0
        LD      H,IXH           ; under the prefix, H is IXH
        OUT     (C),1
IXH:    NOP
        .END    START
