; crc16.asm - CRC-16 (polynomial 1021H, initial value FFFFH, most significant bit
; first) computed bit by bit.
;
; Results: 8000H  CRC of the text "123456789" (the check value of this CRC)
;          8002H  CRC of the 40-byte table BLOCK
;          8004H  CRC of an empty block (the initial value)

        .EQU    POLY,1021H

        .ORG    0
        LD      SP,0
        LD      DE,CHECK
        LD      BC,CHKLEN
        CALL    CRC16
        LD      (8000H),HL
        LD      DE,BLOCK
        LD      BC,BLKEND-BLOCK
        CALL    CRC16
        LD      (8002H),HL
        LD      DE,BLOCK
        LD      BC,0
        CALL    CRC16
        LD      (8004H),HL
        HALT

; In: DE = data, BC = length in bytes. Out: HL = CRC. Uses A, B, C, D, E.
CRC16:  LD      HL,0FFFFH
CRCBYTE: LD     A,B
        OR      C
        RET     Z
        LD      A,(DE)
        INC     DE
        XOR     H               ; the next byte enters at the top
        LD      H,A
        PUSH    BC
        LD      B,8
CRCBIT: ADD     HL,HL           ; shift left; carry is the bit shifted out
        JR      NC,CRCNEXT
        LD      A,H
        XOR     POLY >> 8
        LD      H,A
        LD      A,L
        XOR     POLY & 0FFH
        LD      L,A
CRCNEXT: DJNZ   CRCBIT
        POP     BC
        DEC     BC
        JR      CRCBYTE

CHECK:  .DB     "123456789"
        .EQU    CHKLEN,9

BLOCK:  .DB     00H,01H,02H,03H,10H,20H,40H,80H
        .DB     0FFH,0FEH,0FDH,0FCH,55H,0AAH,5AH,0A5H
        .DB     'A','s','m','1','8','0',' ','!'
        .DB     12H,34H,56H,78H,9AH,0BCH,0DEH,0F0H
        .DB     1,1,2,3,5,8,13,21
BLKEND:
