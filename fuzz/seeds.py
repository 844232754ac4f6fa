#!/usr/bin/env python3
"""Writes the seed corpus of a fuzz target from the tests.

  seeds.py assembler OUTDIR    example programs, tests/programs and the sources in the
                               assembler's test tables
  seeds.py macro OUTDIR        macro programs and the inputs in the macro phase's tests
  seeds.py command OUTDIR      command texts from the driver's tests and a list of our own,
                               each once per mode (the first byte selects the mode)
  seeds.py lsp OUTDIR          the sources and texts of the language server's tests, read as
                               the choices of a message sequence

Every string literal of the named test files becomes one seed (adjacent literals are joined,
as the compiler joins them); a seed's file name is the hash of its bytes.
"""

import glob
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

COMMANDS = [
    "prog", "PROG", "+L prog", "-L -M1 prog", "+D +AM prog", "+AI-O prog", "+H20 +W80 prog",
    "+Pout: +Tmac: +Vobj: prog", "a:b:prog", "prog.asm +D", "prog. -A", "src/prog", "..\\lib\\prog",
    "+M0 prog", "-M2 prog", "+Hx prog", "+W prog", "+Q prog", "prog other", "; comment only",
    "+L-S+D prog ; trailing comment", "+A prog", "+AM", "my.prog.asm", "+P: prog", "+Pa:+Pb: prog",
    "", " ", "+", "-", "+H65535 prog", "+W-1 prog", "x" * 300,
]

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0", "a": "\a",
           "b": "\b", "f": "\f", "v": "\v", "?": "?"}


def unescape(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        i += 1
        e = body[i] if i < len(body) else ""
        if e == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 1:])
            out.append(chr(int(m.group(0), 16) & 0xFF) if m else "")
            i += 1 + (len(m.group(0)) if m else 0)
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i:])
            out.append(chr(int(m.group(0), 8) & 0xFF))
            i += len(m.group(0))
        else:
            out.append(ESCAPES.get(e, e))
            i += 1
    return "".join(out)


LITERAL = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)
BETWEEN = re.compile(r"\s*")


def literals(path):
    """String literals of a C++ file, adjacent ones joined."""
    text = open(path, encoding="utf-8", errors="replace").read()
    text = re.sub(r"//[^\n]*", "", text)  # comments rarely hold sources; quotes in them mislead
    found = []
    pos = 0
    current = None
    end = -1
    for m in LITERAL.finditer(text):
        piece = m.group(2) if m.group(2) is not None else unescape(m.group(3))
        if current is not None and BETWEEN.fullmatch(text, end, m.start()):
            current += piece
        else:
            if current is not None:
                found.append(current)
            current = piece
        end = m.end()
        pos = end
    if current is not None:
        found.append(current)
    return found


def write(outdir, data):
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(data)


def files(*patterns):
    result = []
    for p in patterns:
        result += sorted(glob.glob(os.path.join(ROOT, p)))
    return result


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("assembler", "macro", "command", "lsp"):
        sys.exit(__doc__)
    target, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    seeds = set()
    if target == "assembler":
        for path in files("examples/*.asm", "tests/programs/*.asm", "tests/programs/*.inc"):
            seeds.add(open(path, "rb").read())
        for path in files("tests/lex/*.cpp", "tests/expr/*.cpp", "tests/pass/*.cpp",
                          "tests/codegen/*.cpp", "tests/directives/*.cpp", "tests/assembler/*.cpp",
                          "tests/listing/*.cpp", "tests/object/*.cpp", "tests/emulator/*.cpp"):
            seeds.update(s.encode("latin-1", "replace") for s in literals(path) if s)
    elif target == "macro":
        for path in files("tests/programs/macros.asm", "tests/programs/textmac.asm",
                          "tests/programs/*.inc"):
            seeds.add(open(path, "rb").read())
        for path in files("tests/macro/*.cpp"):
            seeds.update(s.encode("latin-1", "replace") for s in literals(path) if s)
    elif target == "lsp":
        for path in files("tests/lsp/*.cpp"):
            seeds.update(s.encode("utf-8", "replace") for s in literals(path) if s)
    else:
        texts = set(COMMANDS)
        for path in files("tests/driver/*.cpp"):
            texts.update(s for s in literals(path) if len(s) < 400)
        for t in texts:
            data = t.encode("latin-1", "replace")
            seeds.add(b"\0" + data)
            seeds.add(b"\1" + data)
    for data in seeds:
        write(outdir, data)
    print("%s: %d seeds in %s" % (target, len(seeds), outdir))


if __name__ == "__main__":
    main()
