; numbers and operator words that once gave a value without a word
        .ORG    100H
        .DB     09,011,08
        LD      A,09
        LD      HL,12AB
        LD      HL,$+3
        LD      HL,*+3
        .DRW    0x,H'
        .DRW    NOT
NOT:    NOP
