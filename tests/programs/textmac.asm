; textmac.asm - the macro phase working on text: brackets as quotes, so that
; macro bodies may hold character constants; a string taken apart with substr;
; len and index; ifdef; pushdef and popdef; a list walked with shift; another
; parameter prefix; dnl and a silent sinclude. The data they produce is copied
; out by the program and the characters are written to a port. The text given
; to chars is read again piece by piece, so it holds no blank, comma or name of
; a macro.
;
; Results: 9000H  the bytes from DATA to DEND (see the test for the list)
;          port 8 the characters placed by chars

changequote([,])dnl
define([chars],[ifelse([$1],,,[        .DB     'substr([$1],0,1)'
chars(substr([$1],1))])])dnl
define([each],[ifelse([$1],,,[        .DB     $1
each(shift($@))])])dnl
define([LIMIT],10)dnl
sinclude([no such file.inc])dnl

        .ORG    0
        LD      SP,0
        LD      HL,DATA
        LD      DE,9000H
        LD      BC,DEND-DATA
        LDIR
        LD      HL,TEXT
        LD      B,TEXTEND-TEXT
PUT:    LD      A,(HL)
        OUT     (8),A
        INC     HL
        DJNZ    PUT
        HALT

DATA:   .DB     len([Hello, world]),len([]),index([abcdef],[cd]),index([abc],[x])
        ifdef([chars],[.DB 1],[.DB 0])
        ifdef([nothing],[.DB 1],[.DB 0])
        .DB     LIMIT
pushdef([LIMIT],20)dnl
        .DB     LIMIT
popdef([LIMIT])dnl
        .DB     LIMIT
each(3,1,4,1,5)dnl
changemacroprefix(%)dnl
define([twice],[        .DB     %1,%1,%#])dnl
twice(7)
changemacroprefix()dnl
        .DB     iner(41),deer(0) & 0FFH
DEND:
TEXT:
chars([Z80-HD64180!])dnl
TEXTEND:
