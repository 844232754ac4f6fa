; conditions.asm - CALL, RET and JP on each of the eight conditions, each once
; with the flag that decides it set and once with it clear. The other flags are
; set to mixed values, so that a condition encoded with the wrong flag or the
; wrong sense shows. SETF loads F from C; CALL and RET leave the flags alone.
;
; Results: at 9000H + 4 * n for the conditions NZ, Z, NC, C, PO, PE, P, M (n = 0 to 7):
;          byte 0  calls made by CALL cc (1 when right)
;          byte 1  RET cc that did not return (1 when right)
;          byte 2  JP cc counted (2 when right)

        .EQU    RESULTS,9000H

        .ORG    0
        LD      SP,0
        LD      HL,RESULTS      ; clear the results
        LD      DE,RESULTS+1
        LD      BC,8*4-1
        LD      (HL),0
        LDIR
        LD      IX,RESULTS

; NZ: F = 00H makes it true, F = 40H false
        LD      C,00H
        CALL    SETF
        CALL    NZ,CALLED
        LD      C,40H
        CALL    SETF
        CALL    NZ,CALLED
        LD      C,00H
        CALL    SETF
        CALL    RETNZ
        LD      C,40H
        CALL    SETF
        CALL    RETNZ
        LD      C,00H
        CALL    SETF
        JP      NZ,JNZ1
        JR      JNZ2
JNZ1:   INC     (IX+2)
JNZ2:   LD      C,40H
        CALL    SETF
        JP      NZ,JNZ3
        INC     (IX+2)
JNZ3:   LD      DE,4
        ADD     IX,DE

; Z: F = 0FFH makes it true, F = 0BFH false
        LD      C,0FFH
        CALL    SETF
        CALL    Z,CALLED
        LD      C,0BFH
        CALL    SETF
        CALL    Z,CALLED
        LD      C,0FFH
        CALL    SETF
        CALL    RETZ
        LD      C,0BFH
        CALL    SETF
        CALL    RETZ
        LD      C,0FFH
        CALL    SETF
        JP      Z,JZ1
        JR      JZ2
JZ1:    INC     (IX+2)
JZ2:    LD      C,0BFH
        CALL    SETF
        JP      Z,JZ3
        INC     (IX+2)
JZ3:    LD      DE,4
        ADD     IX,DE

; NC: F = 92H makes it true, F = 93H false
        LD      C,92H
        CALL    SETF
        CALL    NC,CALLED
        LD      C,93H
        CALL    SETF
        CALL    NC,CALLED
        LD      C,92H
        CALL    SETF
        CALL    RETNC
        LD      C,93H
        CALL    SETF
        CALL    RETNC
        LD      C,92H
        CALL    SETF
        JP      NC,JNC1
        JR      JNC2
JNC1:   INC     (IX+2)
JNC2:   LD      C,93H
        CALL    SETF
        JP      NC,JNC3
        INC     (IX+2)
JNC3:   LD      DE,4
        ADD     IX,DE

; C: F = 6BH makes it true, F = 6AH false
        LD      C,6BH
        CALL    SETF
        CALL    C,CALLED
        LD      C,6AH
        CALL    SETF
        CALL    C,CALLED
        LD      C,6BH
        CALL    SETF
        CALL    RETC
        LD      C,6AH
        CALL    SETF
        CALL    RETC
        LD      C,6BH
        CALL    SETF
        JP      C,JC1
        JR      JC2
JC1:    INC     (IX+2)
JC2:    LD      C,6AH
        CALL    SETF
        JP      C,JC3
        INC     (IX+2)
JC3:    LD      DE,4
        ADD     IX,DE

; PO: F = 81H makes it true, F = 85H false
        LD      C,81H
        CALL    SETF
        CALL    PO,CALLED
        LD      C,85H
        CALL    SETF
        CALL    PO,CALLED
        LD      C,81H
        CALL    SETF
        CALL    RETPO
        LD      C,85H
        CALL    SETF
        CALL    RETPO
        LD      C,81H
        CALL    SETF
        JP      PO,JPO1
        JR      JPO2
JPO1:   INC     (IX+2)
JPO2:   LD      C,85H
        CALL    SETF
        JP      PO,JPO3
        INC     (IX+2)
JPO3:   LD      DE,4
        ADD     IX,DE

; PE: F = 3FH makes it true, F = 3BH false
        LD      C,3FH
        CALL    SETF
        CALL    PE,CALLED
        LD      C,3BH
        CALL    SETF
        CALL    PE,CALLED
        LD      C,3FH
        CALL    SETF
        CALL    RETPE
        LD      C,3BH
        CALL    SETF
        CALL    RETPE
        LD      C,3FH
        CALL    SETF
        JP      PE,JPE1
        JR      JPE2
JPE1:   INC     (IX+2)
JPE2:   LD      C,3BH
        CALL    SETF
        JP      PE,JPE3
        INC     (IX+2)
JPE3:   LD      DE,4
        ADD     IX,DE

; P: F = 55H makes it true, F = 0D5H false
        LD      C,55H
        CALL    SETF
        CALL    P,CALLED
        LD      C,0D5H
        CALL    SETF
        CALL    P,CALLED
        LD      C,55H
        CALL    SETF
        CALL    RETP
        LD      C,0D5H
        CALL    SETF
        CALL    RETP
        LD      C,55H
        CALL    SETF
        JP      P,JP1
        JR      JP2
JP1:    INC     (IX+2)
JP2:    LD      C,0D5H
        CALL    SETF
        JP      P,JP3
        INC     (IX+2)
JP3:    LD      DE,4
        ADD     IX,DE

; M: F = 0AAH makes it true, F = 2AH false
        LD      C,0AAH
        CALL    SETF
        CALL    M,CALLED
        LD      C,2AH
        CALL    SETF
        CALL    M,CALLED
        LD      C,0AAH
        CALL    SETF
        CALL    RETM
        LD      C,2AH
        CALL    SETF
        CALL    RETM
        LD      C,0AAH
        CALL    SETF
        JP      M,JM1
        JR      JM2
JM1:    INC     (IX+2)
JM2:    LD      C,2AH
        CALL    SETF
        JP      M,JM3
        INC     (IX+2)
JM3:    LD      DE,4
        ADD     IX,DE

        HALT

; F := C. A is not used by the tests.
SETF:   PUSH    BC
        POP     AF
        RET

CALLED: INC     (IX+0)
        RET

RETNZ:  RET     NZ
        INC     (IX+1)
        RET
RETZ:   RET     Z
        INC     (IX+1)
        RET
RETNC:  RET     NC
        INC     (IX+1)
        RET
RETC:   RET     C
        INC     (IX+1)
        RET
RETPO:  RET     PO
        INC     (IX+1)
        RET
RETPE:  RET     PE
        INC     (IX+1)
        RET
RETP:   RET     P
        INC     (IX+1)
        RET
RETM:   RET     M
        INC     (IX+1)
        RET
