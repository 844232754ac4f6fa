        .DB     "A
B"
        NOP
        NOP
