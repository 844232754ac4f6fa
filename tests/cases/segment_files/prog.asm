        .SEGMENT RAM,8000H
        .SEGMENT TABLES,4000H
START:  LD      HL,BUF
        TABLES
TBL:    .DW     START
        RAM
BUF:    .DS     2
        .CODE
        JP      START
        .END    START
