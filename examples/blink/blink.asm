; blink.asm - blinks an LED on an HD64180 board, built by make or CMake.
;
; The include files are in include/, and the build says where (--include-dir).
; The clock, CPU_KHZ in kHz, comes from the build (--define); the Makefile and
; the CMakeLists.txt beside this file give it, and name the object file and its
; dependency file in the build directory (--output, --depfile).
;
;   make ASM180=../../build/asm180                  writes build/blink.hex
;   make ASM180=../../build/asm180 CPU_KHZ=9216     for a 9.216 MHz board

include(z180io.inc)dnl

        .ORG    0
START:  LD      SP,STACKTOP
        XOR     A
        OUT0    (DCNTL),A       ; no wait states for memory and I/O
        LD      A,LEDOFF
BLINK:  OUT     (LEDPORT),A
        LD      DE,250          ; a quarter of a second on, then off
        CALL    DELAYMS
        XOR     LEDON^LEDOFF
        JR      BLINK

include(delay.inc)dnl

STACKTOP: .CEQU 0FFFEH
        .END    START
