; restarts.asm - RST handlers at the eight restart addresses, and interrupts in
; modes 1 and 2. The program halts three times to wait for an interrupt: first
; in mode 1 (handled at 38H), then twice in mode 2 (handled through the vector
; table VECTORS, whose entry is chosen by the byte on the data bus); then it
; disables interrupts and halts for good.
;
; Results: port 1  the characters written by RST 08H
;          9000H   HL after RST 10H added A to it (word)
;          9002H   calls of RST 18H
;          9003H   marks left by RST 20H, 28H, 30H (three bytes)
;          9006H   mode-1 interrupts seen
;          9007H   the marks of the mode-2 handlers, in the order they ran (two bytes)

        .EQU    RESULTS,9000H
        .EQU    TICKS,9006H

        .ORG    0
        JP      START

        .ORG    08H             ; write A to the console port
        OUT     (1),A
        RET

        .ORG    10H             ; HL := HL + A
        ADD     A,L
        LD      L,A
        RET     NC
        INC     H
        RET

        .ORG    18H             ; count a call
        PUSH    HL
        LD      HL,RESULTS+2
        INC     (HL)
        POP     HL
        RET

        .ORG    20H
        LD      A,20H
        LD      (RESULTS+3),A
        RET
        .ORG    28H
        LD      A,28H
        LD      (RESULTS+4),A
        RET
        .ORG    30H
        LD      A,30H
        LD      (RESULTS+5),A
        RET

        .ORG    38H             ; the mode-1 interrupt
        PUSH    AF
        LD      A,(TICKS)
        INC     A
        LD      (TICKS),A
        POP     AF
        EI
        RETI

START:  LD      SP,0
        LD      HL,RESULTS      ; clear the results
        LD      B,9
CLEAR:  LD      (HL),0
        INC     HL
        DJNZ    CLEAR
        LD      A,'R'
        RST     08H
        LD      A,'S'
        RST     8
        LD      A,'T'
        RST     1000B
        LD      HL,12F0H
        LD      A,34H
        RST     10H
        LD      (RESULTS),HL
        RST     18H
        RST     COUNTER         ; defined further down
        RST     COUNTER
        RST     20H
        RST     28H
        RST     30H

        IM      1
        EI
        HALT                    ; wait for a mode-1 interrupt

        LD      IX,RESULTS+7    ; where the mode-2 handlers leave their marks
        LD      A,VECTORS >> 8
        LD      I,A
        IM      2
        EI
        HALT                    ; wait for a mode-2 interrupt
        EI
        HALT                    ; and for another one
        DI
        HALT

INTA:   LD      (IX+0),0AAH
        INC     IX
        EI
        RETI
INTB:   LD      (IX+0),0BBH
        INC     IX
        EI
        RETI
BADINT: LD      (IX+0),0EEH
        INC     IX
        EI
        RETI

        .EQU    COUNTER,18H

        .PAGE                   ; the vector table starts on a page boundary
VECTORS: .DRW   BADINT,INTA,BADINT,INTB
