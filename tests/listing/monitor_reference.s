; examples/monitor.asm written for the GNU assembler (z80-unknown-coff-as -march=z180),
; as an independent check of the bytes asm180 produces for it. Same program and addresses:
; segments become .org blocks, the RAM labels equates, .DW its bytes high first.

; ASCI channel 0 and the other internal I/O registers used here.
        .equ    CNTLA0, 00H
        .equ    CNTLB0, 02H
        .equ    STAT0, 04H
        .equ    TDR0, 06H
        .equ    RDR0, 08H
        .equ    RCR, 36H
        .equ    ICR, 3FH
        .equ    RDRF, 7
        .equ    TDRE, 1

        .equ    CR, 0DH
        .equ    LF, 0AH
        .equ    BS, 08H
        .equ    DUMPROWS, 8
        .equ    BUFLEN, BUFEND-LINEBUF

; Work area and stack in RAM.
        .equ    LINEBUF, 0xFE00
        .equ    BUFEND, 0xFE28
        .equ    LASTADR, 0xFE28
        .equ    STACKTOP, 0xFFFE

        .org    0000H
RESET:  DI
        JP      START
        .org    0038H
INT1:   EI  ; mode 1 interrupts are not used
        RETI
        .org    0066H
NMI:    RETN

        .org    0100H
START:  LD      SP,STACKTOP
        XOR     A
        OUT0    (ICR),A  ; internal I/O at 00H..3FH
        OUT0    (RCR),A  ; no DRAM refresh cycles
        LD      A,64H  ; receiver and transmitter on, 8N1
        OUT0    (CNTLA0),A
        LD      A,(BAUDSEL)
        OUT0    (CNTLB0),A
        LD      HL,0
        LD      (LASTADR),HL
        LD      HL,BANNER
        CALL    PUTS

; The command loop: prompt, read a line, dispatch on its first letter.
PROMPT: LD      HL,PROMPTS
        CALL    PUTS
        CALL    GETLINE
        LD      DE,LINEBUF
        CALL    SKIPBL
        OR      A
        JR      Z,PROMPT  ; empty line
        INC     DE
        LD      HL,CMDCHARS
        LD      B,0
FINDCMD:CP      (HL)
        JR      Z,FOUND
        INC     HL
        INC     B
        PUSH    AF
        LD      A,(HL)
        OR      A
        JR      Z,BADCMD
        POP     AF
        JR      FINDCMD
BADCMD: POP     AF
        LD      HL,WHAT
        CALL    PUTS
        JR      PROMPT
; Entry B of the jump table is 3 * B bytes in.
FOUND:  LD      HL,PROMPT
        PUSH    HL  ; every command returns to the prompt
        LD      H,B
        LD      L,3
        MLT     HL
        LD      BC,JUMPTAB
        ADD     HL,BC
        JP      (HL)

JUMPTAB:JP      DUMP
        JP      MODIFY
        JP      GO
        JP      INPORT
        JP      OUTPORT
        JP      HELP

; D [addr]
DUMP:   CALL    GETHEX
        JR      NC,DUMP1
        LD      HL,(LASTADR)
DUMP1:  LD      C,DUMPROWS
DUMP2:  CALL    PUTHL
        LD      B,16
DUMP3:  LD      A,' '
        CALL    PUTCH
        LD      A,(HL)
        CALL    PUTHEX
        INC     HL
        DJNZ    DUMP3
        CALL    CRLF
        DEC     C
        JR      NZ,DUMP2
        LD      (LASTADR),HL
        RET

; M addr
MODIFY: CALL    GETHEX
        JR      C,ERROR
MODIFY1:CALL    PUTHL
        LD      A,' '
        CALL    PUTCH
        LD      A,(HL)
        CALL    PUTHEX
        LD      A,' '
        CALL    PUTCH
        PUSH    HL
        CALL    GETLINE
        LD      DE,LINEBUF
        CALL    SKIPBL
        CP      '.'
        JR      Z,MODIFY3
        CALL    GETHEX
        LD      A,L
        POP     HL
        JR      C,MODIFY2  ; no digits: keep the byte
        LD      (HL),A
MODIFY2:INC     HL
        JR      MODIFY1
MODIFY3:POP     HL
        RET

; G addr
GO:     CALL    GETHEX
        JR      C,ERROR
        POP     DE  ; the program does not return to the prompt
        JP      (HL)

; I port
INPORT: CALL    GETHEX
        JR      C,ERROR
        LD      B,H
        LD      C,L
        IN      A,(C)
        PUSH    AF
        CALL    PUTHEX
        LD      A,' '
        CALL    PUTCH
        POP     AF
        LD      L,A
        LD      H,0
        CALL    PUTDEC
        JP      CRLF

; O port,value
OUTPORT:CALL    GETHEX
        JR      C,ERROR
        PUSH    HL
        CALL    SKIPBL
        CP      ','
        JR      NZ,OUTERR
        INC     DE
        CALL    GETHEX
        JR      C,OUTERR
        LD      A,L
        POP     BC
        OUT     (C),A
        RET
OUTERR: POP     HL
ERROR:  LD      HL,WHAT
        JP      PUTS

; ? lists the commands from the table of help texts.
HELP:   LD      IX,HELPTAB
        LD      B,HELPCNT
HELP1:  LD      L,(IX+0)
        LD      H,(IX+1)
        CALL    PUTS
        INC     IX
        INC     IX
        DJNZ    HELP1
        RET

; Reads a line into LINEBUF, upper case, ended by a zero byte.
GETLINE:LD      HL,LINEBUF
        LD      B,0  ; characters in the buffer
GETL1:  CALL    GETCH
        CP      CR
        JR      Z,GETL3
        CP      BS
        JR      Z,GETL2
        CP      ' '
        JR      C,GETL1  ; other control characters
        LD      C,A
        LD      A,B
        CP      BUFLEN-1
        JR      NC,GETL1  ; the buffer is full
        LD      A,C
        CP      'a'
        JR      C,GETL1A
        CP      'z'+1
        JR      NC,GETL1A
        SUB     20H
GETL1A: LD      (HL),A
        INC     HL
        INC     B
        CALL    PUTCH
        JR      GETL1
GETL2:  LD      A,B
        OR      A
        JR      Z,GETL1
        DEC     HL
        DEC     B
        LD      A,BS
        CALL    PUTCH
        LD      A,' '
        CALL    PUTCH
        LD      A,BS
        CALL    PUTCH
        JR      GETL1
GETL3:  LD      (HL),0
        JP      CRLF

; Skips blanks at DE; returns the next character in A.
SKIPBL: LD      A,(DE)
        CP      ' '
        RET     NZ
        INC     DE
        JR      SKIPBL

; Reads a hexadecimal number at DE into HL. Carry set when there is no digit.
GETHEX: CALL    SKIPBL
        LD      HL,0
        CALL    HEXDIG
        RET     C
GETHEX1:ADD     HL,HL
        ADD     HL,HL
        ADD     HL,HL
        ADD     HL,HL
        OR      L
        LD      L,A
        INC     DE
        LD      A,(DE)
        CALL    HEXDIG
        JR      NC,GETHEX1
        OR      A  ; clear carry: a number was read
        RET

; The value of the hexadecimal digit in A, or carry set.
HEXDIG: SUB     '0'
        RET     C
        CP      10
        CCF
        RET     NC
        SUB     'A'-'0'-10
        CP      10
        RET     C
        CP      16
        CCF
        RET

; Decimal output of HL without leading zeros, by the powers of ten.
PUTDEC: LD      IX,POWERS
        LD      C,0  ; nonzero once a digit was printed
PUTDEC1:LD      D,(IX+0)  ; the table is high byte first
        LD      E,(IX+1)
        LD      A,'0'-1
PUTDEC2:INC     A
        OR      A
        SBC     HL,DE
        JR      NC,PUTDEC2
        ADD     HL,DE
        LD      B,A
        LD      A,E
        DEC     A
        OR      D
        LD      A,B
        JR      Z,PUTDEC3  ; the last digit is always printed
        CP      '0'
        JR      NZ,PUTDEC3
        BIT     0,C
        JR      Z,PUTDEC4
PUTDEC3:CALL    PUTCH
        SET     0,C
PUTDEC4:INC     IX
        INC     IX
        LD      A,E
        DEC     A
        OR      D
        JR      NZ,PUTDEC1
        RET

PUTHL:  LD      A,H
        CALL    PUTHEX
        LD      A,L
PUTHEX: PUSH    AF
        RRCA
        RRCA
        RRCA
        RRCA
        CALL    PUTNIB
        POP     AF
PUTNIB: AND     0FH
        ADD     A,90H  ; the DAA trick for 0-9, A-F
        DAA
        ADC     A,40H
        DAA
        JR      PUTCH

CRLF:   LD      A,CR
        CALL    PUTCH
        LD      A,LF
        JR      PUTCH

PUTS:   LD      A,(HL)
        OR      A
        RET     Z
        CALL    PUTCH
        INC     HL
        JR      PUTS

; Console output and input on ASCI channel 0.
PUTCH:  PUSH    BC
        LD      C,STAT0
PUTCH1: TSTIO   1 << TDRE
        JR      Z,PUTCH1
        POP     BC
        OUT0    (TDR0),A
        RET

GETCH:  IN0     A,(STAT0)
        BIT     RDRF,A
        JR      Z,GETCH
        IN0     A,(RDR0)
        AND     7FH
        RET

; Texts and tables, kept together after the code.
        .org    0700H
BAUDSEL:.db     01H  ; CNTLB0: 9600 baud at 6.144 MHz
CMDCHARS:.db     "DMGIO?",0
BANNER: .db     CR,LF,"Z180 monitor 1.0",CR,LF,0
PROMPTS:.db     CR,LF,"> ",0
WHAT:   .db     " ?",CR,LF,0
        .balign 2
POWERS: .byte   (10000) >> 8, (10000) & 255, (1000) >> 8, (1000) & 255, (100) >> 8, (100) & 255, (10) >> 8, (10) & 255, (1) >> 8, (1) & 255
HELPTAB:.dw     HELPD,HELPM,HELPG,HELPI,HELPO,HELPQ
        .equ    HELPCNT, 6
HELPD:  .db     "D [addr]       dump memory",CR,LF,0
HELPM:  .db     "M addr         change memory",CR,LF,0
HELPG:  .db     "G addr         go",CR,LF,0
HELPI:  .db     "I port         read a port",CR,LF,0
HELPO:  .db     "O port,value   write a port",CR,LF,0
HELPQ:  .db     "?              this list",CR,LF,0

