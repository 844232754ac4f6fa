; wrap.asm - code at the top of memory that runs on through FFFFH into 0000H:
; the location counter wraps, and so does a relative jump from below the top to
; just above it. The first object record ends at the top, and the code above it
; starts the next record at 0000H.
;
; Results: 9000H  A after the path through both ends of memory (3)

        .ORG    0FFF4H
START:  LD      SP,8000H
        LD      A,1
        JR      OVER            ; across FFFFH: 7 bytes forward
        .DB     76H,76H,76H,76H,76H
        .DB     76H,76H         ; 0000H and 0001H
OVER:   INC     A
        CALL    UP
        LD      (9000H),A
        HALT
        .ORG    0FFE0H
UP:     INC     A
        RET

        .END    START
