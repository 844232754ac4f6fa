        .DB     (5
        .DB     (5