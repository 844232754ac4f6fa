; listing forms
        .ORG    100H
        .EQU    PORT,10H
START:  LD      A,5
        OUT     (PORT),A
LOOP:   JR      LOOP
TEXT:   .DB     "Hello, world",0
        .DW     START,1234H
        .END    START
