; words.asm - text processing on strings that hold the characters the source
; language itself gives a meaning: a semicolon, an apostrophe, a double quote
; (written as an escape), parentheses and commas; and a string of the greatest
; length a string may have, 254 characters.
;
; Results: 9000H  words in TEXT          9001H  vowels in TEXT
;          9002H  semicolons in TEXT     9003H  apostrophes and double quotes in TEXT
;          9004H  length of LONG (word)  9006H  sum of the bytes of LONG (word)
;          port 9 the first letter of every word of TEXT, in upper case

        .ORG    0
        LD      SP,0
        LD      HL,TEXT
        LD      BC,0            ; B: in a word, C: words
        LD      DE,0            ; D: semicolons, E: vowels
        LD      IX,0            ; quotes in IX low byte
SCAN:   LD      A,(HL)
        INC     HL
        OR      A
        JR      Z,SCANNED
        CP      ';'
        JR      NZ,NOTSEMI
        INC     D
NOTSEMI: CP     '\''
        JR      Z,QUOTE
        CP      '"'
        JR      NZ,NOQUOTE
QUOTE:  INC     IX
NOQUOTE: CALL   ISVOWEL
        JR      NZ,NOVOWEL
        INC     E
NOVOWEL: CALL   ISLETTER
        JR      C,NOLETTER
        BIT     0,B             ; a letter: does it start a word?
        JR      NZ,SCAN
        SET     0,B
        INC     C
        AND     0DFH            ; upper case
        OUT     (9),A
        JR      SCAN
NOLETTER: CP    '\''           ; an apostrophe does not end a word
        JR      Z,SCAN
        RES     0,B
        JR      SCAN
SCANNED: LD     A,C
        LD      (9000H),A
        LD      A,E
        LD      (9001H),A
        LD      A,D
        LD      (9002H),A
        PUSH    IX
        POP     HL
        LD      A,L
        LD      (9003H),A

        LD      HL,LONG         ; length and sum of LONG
        LD      BC,0
        LD      DE,0
LSCAN:  LD      A,(HL)
        OR      A
        JR      Z,LDONE
        INC     BC
        ADD     A,E
        LD      E,A
        JR      NC,LNOC
        INC     D
LNOC:   INC     HL
        JR      LSCAN
LDONE:  LD      (9004H),BC
        LD      (9006H),DE
        HALT

; Z when A is a vowel (either case). Keeps A.
ISVOWEL: PUSH   BC
        LD      B,A
        OR      20H             ; lower case
        CP      'a'
        JR      Z,VOWEL
        CP      'e'
        JR      Z,VOWEL
        CP      'i'
        JR      Z,VOWEL
        CP      'o'
        JR      Z,VOWEL
        CP      'u'
VOWEL:  LD      A,B
        POP     BC
        RET

; Carry clear when A is a letter. Keeps A.
ISLETTER: PUSH  BC
        LD      B,A
        OR      20H
        CP      'a'
        JR      C,NOTLET
        CP      'z'+1
        CCF
NOTLET: LD      A,B
        POP     BC
        RET

TEXT:   .DB     "It's one; (two, three); and \"four\" - five's end.",0
LONG:   .DB     "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ01",0
