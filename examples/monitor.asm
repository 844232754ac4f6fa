; A small ROM monitor for an HD64180 board with a serial console on ASCI
; channel 0. Commands, one per line, numbers in hexadecimal:
;
;   D [addr]        dump 128 bytes (from where the last dump ended)
;   M addr          show and change memory; Enter keeps a byte, "." ends
;   G addr          jump to addr
;   I port          read an I/O port, shown in hexadecimal and decimal
;   O port,value    write an I/O port
;   ?               list the commands
;
; Assemble with:  asm180 +D monitor
        .TITLE  "Z180 MONITOR"

; ASCI channel 0 and the other internal I/O registers used here.
        .EQU    CNTLA0,00H
        .EQU    CNTLB0,02H
        .EQU    STAT0,04H
        .EQU    TDR0,06H
        .EQU    RDR0,08H
        .EQU    RCR,36H         ; refresh control
        .EQU    ICR,3FH         ; I/O control: internal I/O base
RDRF:   .CEQU   7               ; STAT0: receive data register full
TDRE:   .CEQU   1               ; STAT0: transmit data register empty

CR:     .CEQU   0DH
LF:     .CEQU   0AH
BS:     .CEQU   08H
DUMPROWS: .CEQU 8
BUFLEN: .CEQU   BUFEND-LINEBUF  ; known only once the RAM layout is read

; Work area and stack in RAM. Nothing here goes into the object file.
        .SEGMENT RAM,0
        RAM
        .ORG    0FE00H
LINEBUF: .DS    40
BUFEND:
LASTADR: .DS    2               ; where the next D without address starts
        .ORG    0FFFEH
STACKTOP:

; Reset, restart and interrupt entry points.
        .CODE
        .ORG    0000H
RESET:  DI
        JP      START
        .ORG    0038H
INT1:   EI                      ; mode 1 interrupts are not used
        RETI
        .ORG    0066H
NMI:    RETN

        .ORG    0100H
START:  LD      SP,STACKTOP
        XOR     A
        OUT0    (ICR),A         ; internal I/O at 00H..3FH
        OUT0    (RCR),A         ; no DRAM refresh cycles
        LD      A,64H           ; receiver and transmitter on, 8N1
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
        JR      Z,PROMPT        ; empty line
        INC     DE
        LD      HL,CMDCHARS
        LD      B,0
FINDCMD: CP     (HL)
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
        PUSH    HL              ; every command returns to the prompt
        LD      H,B
        LD      L,3
        MLT     HL
        LD      BC,JUMPTAB
        ADD     HL,BC
        JP      (HL)

JUMPTAB: JP     DUMP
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
MODIFY1: CALL   PUTHL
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
        JR      C,MODIFY2       ; no digits: keep the byte
        LD      (HL),A
MODIFY2: INC    HL
        JR      MODIFY1
MODIFY3: POP    HL
        RET

; G addr
GO:     CALL    GETHEX
        JR      C,ERROR
        POP     DE              ; the program does not return to the prompt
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
OUTPORT: CALL   GETHEX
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
GETLINE: LD     HL,LINEBUF
        LD      B,0             ; characters in the buffer
GETL1:  CALL    GETCH
        CP      CR
        JR      Z,GETL3
        CP      BS
        JR      Z,GETL2
        CP      ' '
        JR      C,GETL1         ; other control characters
        LD      C,A
        LD      A,B
        CP      BUFLEN-1
        JR      NC,GETL1        ; the buffer is full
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
GETHEX1: ADD    HL,HL
        ADD     HL,HL
        ADD     HL,HL
        ADD     HL,HL
        OR      L
        LD      L,A
        INC     DE
        LD      A,(DE)
        CALL    HEXDIG
        JR      NC,GETHEX1
        OR      A               ; clear carry: a number was read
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
        LD      C,0             ; nonzero once a digit was printed
PUTDEC1: LD     D,(IX+0)        ; the table is high byte first
        LD      E,(IX+1)
        LD      A,'0'-1
PUTDEC2: INC    A
        OR      A
        SBC     HL,DE
        JR      NC,PUTDEC2
        ADD     HL,DE
        LD      B,A
        LD      A,E
        DEC     A
        OR      D
        LD      A,B
        JR      Z,PUTDEC3       ; the last digit is always printed
        CP      '0'
        JR      NZ,PUTDEC3
        BIT     0,C
        JR      Z,PUTDEC4
PUTDEC3: CALL   PUTCH
        SET     0,C
PUTDEC4: INC    IX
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
        ADD     A,90H           ; the DAA trick for 0-9, A-F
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
PUTCH1: TSTIO   1 SHL TDRE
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
        .EJECT
        .SEGMENT TABLES,0
        TABLES
        .ORG    0700H
BAUDSEL: .DB    01H             ; CNTLB0: 9600 baud at 6.144 MHz
CMDCHARS: .DB   "DMGIO?",0
BANNER: .DB     CR,LF,"Z180 monitor 1.0",CR,LF,0
PROMPTS: .DB    CR,LF,"> ",0
WHAT:   .DB     " ?",CR,LF,0
        .ALIGN
POWERS: .DW     10000,1000,100,10,1
HELPTAB: .DRW   HELPD,HELPM,HELPG,HELPI,HELPO,HELPQ
HELPCNT: .CEQU  6
HELPD:  .DB     "D [addr]       dump memory",CR,LF,0
HELPM:  .DB     "M addr         change memory",CR,LF,0
HELPG:  .DB     "G addr         go",CR,LF,0
HELPI:  .DB     "I port         read a port",CR,LF,0
HELPO:  .DB     "O port,value   write a port",CR,LF,0
HELPQ:  .DB     "?              this list",CR,LF,0

        .END    RESET
