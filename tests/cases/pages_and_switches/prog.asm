        .TITLE  "PAGES"
        .COMMAND -L
        NOP
        LD      A,300
        .COMMAND +L
        NOP
        .EJECT
HERE:   .DB     1,2,3,4,5,6,7,8,9
        .END
