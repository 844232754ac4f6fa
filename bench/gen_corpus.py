#!/usr/bin/env python3
"""Writes the same Z80 program in the syntax of asm180, GNU as (z80), pasmo, sdasz80 and crasm.

N lines of mixed instructions with labels, forward and backward references, data directives
and comments. asm180, pasmo and crasm restart the origin every CHUNK labels so the code stays
inside 64 KiB; GNU as starts a new section there instead, and sdasz80 a new absolute area.
sdasz80 marks immediate values with "#" and writes an indexed operand as d(ix); sdasz80 and
crasm write a string and a byte after it as two statements, and crasm writes a label that
stands alone as LABEL = *.

  gen_corpus.py --lines 100000 --syntax asm180 --out prog.asm
  gen_corpus.py --lines 100000 --syntax macro --out macros.asm   (asm180 only, macro-heavy)
"""

import argparse
import random

CHUNK = 2000  # labels per origin restart; about 20 bytes per label keeps a chunk below 64 KiB
LINES_PER_LABEL = 8


def label(i):
    return "L%07d" % i  # 8 characters: asm180 names are significant to 8


def chunk_of(i, labels):
    """First and last label of the origin chunk that holds label i. Every reference stays in
    its chunk: each chunk is a program of its own at address 0 (a section of its own for GNU
    as, which could not resolve a reference into another one the way the others do)."""
    first = (i // CHUNK) * CHUNK
    return first, min(first + CHUNK - 1, labels - 1)


def far_label(rng, i, labels):
    first, last = chunk_of(i, labels)
    return rng.randint(first, last)


def instruction(rng, i, labels, syntax):
    """One instruction line that may refer to labels near label i."""
    in_chunk_first, in_chunk_last = chunk_of(i, labels)
    back = max(in_chunk_first, i - rng.randint(0, 3))
    fwd = min(in_chunk_last, i + rng.randint(1, 3))
    far = far_label(rng, i, labels)
    n = rng.randint(0, 255)
    d = rng.randint(-100, 100)
    sdas = syntax == "sdas"

    def imm(text):  # an immediate value
        return "#" + text if sdas else text

    def idx(reg, offset):  # an indexed operand
        return "%d(%s)" % (offset, reg) if sdas else "(%s%s%d)" % (reg, "+" if offset >= 0 else "-", abs(offset))

    forms = [
        "ld a,%s" % imm(str(n)),
        "ld b,%s" % imm(str(n)),
        "ld hl,%s" % imm(label(far)),
        "ld de,%s" % imm("%s+%d" % (label(fwd), n)),
        "ld %s,a" % idx("ix", d),
        "ld a,%s" % idx("iy", d),
        "add a,b",
        "sub %s" % imm(str(n)),
        "and %s" % imm("15"),
        "xor a",
        "or c",
        "cp %s" % imm(str(n)),
        "inc hl",
        "dec de",
        "push bc",
        "pop bc",
        "jp nz,%s" % label(fwd),
        "jp %s" % label(back),
        "call %s" % label(far),
        "jr z,%s" % label(back if i > in_chunk_first else fwd),
        "jr %s" % label(fwd) if fwd != i else "nop",
        "ld (%s),a" % label(far),
        "ld a,(%s)" % label(back),
        "bit 3,(hl)",
        "set 7,a",
        "rlc %s" % idx("ix", 2),
        "ex de,hl",
        "ldir",
        "ret nc",
        "ld bc,%s" % imm("%s-%s" % (label(fwd), label(back))),
        "ld a,%s" % imm("0x%02X" % n if sdas else "0%02XH" % n),
        "ld de,%s" % imm("%s+2*%d" % (label(back), n & 15)),
        "out (PORTA),a",
        "in a,(PORTA+1)",
        "ld (%s),hl" % label(fwd),
        "djnz %s" % label(back if i > in_chunk_first else fwd),
        "ex (sp),hl",
        "adc hl,de",
        "im 1",
        "res 0,%s" % idx("iy", 5),
    ]
    return rng.choice(forms)


def data_line(rng, i, labels, syntax):
    """A data directive. asm180's .DRW is the word directive that, like .dw and dw of the
    peers, writes the low byte first."""
    r = rng.random()
    db = {"asm180": ".DB", "gas": ".db", "pasmo": "db", "sdas": ".db", "crasm": "db"}[syntax]
    if r < 0.4:
        items = [str(rng.randint(0, 255)) for _ in range(rng.randint(2, 8))]
        return "%s %s" % (db, ",".join(items))
    if r < 0.6:
        text, byte = rng.randint(0, 999), rng.randint(0, 255)
        if syntax in ("sdas", "crasm"):
            asc = {"sdas": ".ascii", "crasm": "asc"}[syntax]
            return '%s "text %d"\n\t%s %d' % (asc, text, db, byte)
        return '%s "text %d",%d' % (db, text, byte)
    if r < 0.7:
        ds = {"asm180": ".DS", "gas": ".ds", "pasmo": "ds", "sdas": ".ds", "crasm": "ds"}[syntax]
        return "%s %d" % (ds, rng.randint(1, 8))
    dw = {"asm180": ".DRW", "gas": ".dw", "pasmo": "dw", "sdas": ".dw", "crasm": "dw"}[syntax]
    return "%s %s,%d" % (dw, label(far_label(rng, i, labels)), rng.randint(0, 65535))


def origin(syntax, chunk):
    # GNU as cannot move its origin back; a section per chunk starts at 0 in the same way, and
    # an absolute area of its own for sdasz80.
    return {"asm180": "\t.ORG 0", "pasmo": "\torg 0", "crasm": "\t* = 0",
            "gas": "\t.section .c%d" % chunk,
            "sdas": "\t.area C%d (ABS)\n\t.org 0" % chunk}[syntax]


def label_line(syntax, name):
    return "%s = *" % name if syntax == "crasm" else "%s:" % name


def write_plain(out, lines, syntax, seed):
    rng = random.Random(seed)
    labels = max(1, lines // LINES_PER_LABEL)
    equ = {"asm180": "\t.EQU PORTA,%d", "gas": "PORTA\t.equ %d", "pasmo": "PORTA\tequ %d",
           "sdas": "PORTA = %d", "crasm": "PORTA = %d"}[syntax]
    out.write("\tcpu z80\n" if syntax == "crasm" else "; generated benchmark program\n")
    out.write(equ % 16 + "\n")
    out.write(origin(syntax, 0) + "\n")
    written = 3
    i = 0
    while written < lines:
        if i < labels and written % LINES_PER_LABEL == 0:
            if i % CHUNK == 0 and i > 0:
                out.write(origin(syntax, i // CHUNK) + "\n")
                written += 1
            out.write(label_line(syntax, label(i)) + "\n")
            i += 1
        elif rng.random() < 0.08:
            out.write("; note %d about the code below\n" % written)
        elif rng.random() < 0.1:
            out.write("\t%s\n" % data_line(rng, i - 1 if i else 0, labels, syntax))
        else:
            out.write("\t%s\t; c%d\n" % (instruction(rng, max(0, i - 1), labels, syntax), written))
        written += 1
    while i < labels:  # every label is defined, so every reference resolves
        out.write(label_line(syntax, label(i)) + "\n")
        i += 1


MACROS = """\
define(`SAVE', `push af
\tpush bc
\tpush de
\tpush hl')dnl
define(`RESTORE', `pop hl
\tpop de
\tpop bc
\tpop af')dnl
define(`LOADPAIR', `ld $1,$2
\tld a,$3')dnl
define(`TABLE', `.DB $1,$2,$3,$4')dnl
macro(COPY, `ld hl,$1
\tld de,$2
\tld bc,$3
\tldir')dnl
define(`SETA', `ifelse($1,0,`xor a',`ld a,$1')')dnl
define(`SAVEALL', `SAVE
\tpush ix')dnl
define(`COUNT', 0)dnl
define(`NEXT', `define(`COUNT', iner(COUNT))')dnl
"""


def write_macro(out, lines, seed):
    """A source for asm180 alone whose lines are mostly macro calls."""
    rng = random.Random(seed)
    labels = max(1, lines // LINES_PER_LABEL)
    out.write("; generated macro benchmark\n")
    out.write(MACROS)
    out.write("\t.EQU PORTA,16\n\t.ORG 0\n")
    written = MACROS.count("\n") + 3
    i = 0
    next_label = written

    def far(here):
        return label(far_label(rng, here, labels))

    while written < lines:
        # Calls expand to several lines, so labels follow the expanded line count.
        if i < labels and written >= next_label:
            if i % CHUNK == 0 and i > 0:
                out.write("\t.ORG 0\n")
                written += 1
            out.write("%s:\n" % label(i))
            i += 1
            written += 1
            next_label += LINES_PER_LABEL
            continue
        here = max(0, i - 1)  # the last label written
        r = rng.random()
        if r < 0.2:
            out.write("\tSAVE\n")
            written += 4
        elif r < 0.4:
            out.write("\tRESTORE\n")
            written += 4
        elif r < 0.6:
            out.write("\tLOADPAIR(hl,%s,%d)\n" % (far(here), rng.randint(0, 255)))
            written += 2
        elif r < 0.75:
            out.write("\tTABLE(%d,%d,%d,%d)\n" % tuple(rng.randint(0, 255) for _ in range(4)))
            written += 1
        elif r < 0.8:
            out.write("\tSETA(%d)\n" % (0 if rng.random() < 0.3 else rng.randint(1, 255)))
            written += 1
        elif r < 0.83:
            out.write("\tSAVEALL\n")
            written += 5
        elif r < 0.86:
            out.write("NEXT\tld hl,COUNT\n")
            written += 1
        elif r < 0.9:
            out.write("\tCOPY %s,%s,%d\n" % (far(here), far(here), rng.randint(1, 255)))
            written += 4
        else:
            out.write("\t%s\n" % instruction(rng, here, labels, "asm180"))
            written += 1
    while i < labels:
        out.write("%s:\n" % label(i))
        i += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, required=True)
    parser.add_argument("--syntax", choices=["asm180", "gas", "pasmo", "sdas", "crasm", "macro"], required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=180)
    args = parser.parse_args()
    with open(args.out, "w", newline="\n") as out:
        if args.syntax == "macro":
            write_macro(out, args.lines, args.seed)
        else:
            write_plain(out, args.lines, args.syntax, args.seed)


if __name__ == "__main__":
    main()
