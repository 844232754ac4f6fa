#!/usr/bin/env python3
"""Checks the tables of instruction forms against binutils-z80: instruction_forms_test.cpp
with -march=z180, and the undocumented forms of undocumented_test.cpp with -march=z80+full.

Run by hand after changing a table (the tests themselves need no external tool):
    python3 tests/codegen/crosscheck_forms.py
Every row is assembled by z80-unknown-coff-as behind a label of its own, so that
relative-jump targets (written as absolute addresses from a row at address 0) become label+N.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROW = re.compile(r'^\s*\{"([^"]*)", "([0-9A-F ]*)"\},')
# (file, the words between BEGIN and END around its table, -march)
TABLES = [
    ("instruction_forms_test.cpp", "FORMS", "z180"),
    ("undocumented_test.cpp", "UNDOCUMENTED FORMS", "z80+full"),
]
# The spellings of the halves of IX and IY that binutils does not know.
HALVES = {"xh": "ixh", "xl": "ixl", "yh": "iyh", "yl": "iyl"}


def read_rows(name, words):
    rows, inside = [], False
    with open(os.path.join(HERE, name)) as f:
        for line in f:
            if line.strip() == "// BEGIN " + words:
                inside = True
            elif line.strip() == "// END " + words:
                inside = False
            elif inside:
                m = ROW.match(line)
                if m:
                    rows.append((m.group(1), bytes.fromhex(m.group(2))))
    return rows


def gnu_syntax(source, label):
    m = re.match(r"(JR|DJNZ)\s+((?:NZ|Z|NC|C),)?(\S+)$", source)
    if m:
        target = int(m.group(3), 0)
        if target >= 0x8000:
            target -= 0x10000
        return f"{m.group(1)} {m.group(2) or ''}{label}{target:+d}".lower()
    return re.sub(r"\b(xh|xl|yh|yl)\b", lambda h: HALVES[h.group(1)], source.lower())


def check(name, words, march):
    rows = read_rows(name, words)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "forms.s")
        obj = os.path.join(tmp, "forms.o")
        binary = os.path.join(tmp, "forms.bin")
        with open(src, "w") as f:
            for i, (source, _) in enumerate(rows):
                f.write(f"r{i}:\n {gnu_syntax(source, f'r{i}')}\n")
            f.write(f"r{len(rows)}:\n")
        subprocess.run(["z80-unknown-coff-as", "-march=" + march, "-o", obj, src], check=True)
        subprocess.run(["z80-unknown-coff-objcopy", "-O", "binary", obj, binary], check=True)
        nm = subprocess.run(["z80-unknown-coff-nm", obj], check=True, capture_output=True,
                            text=True).stdout
        address = {}
        for line in nm.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[2].startswith("r"):
                address[int(parts[2][1:])] = int(parts[0], 16)
        code = open(binary, "rb").read()
    failures = 0
    for i, (source, expected) in enumerate(rows):
        got = code[address[i]:address[i + 1]]
        if got != expected:
            failures += 1
            print(f"{source}: table {expected.hex(' ').upper()}, binutils {got.hex(' ').upper()}")
    print(f"{name}: {len(rows) - failures} passed, {failures} failed")
    return failures


def main():
    failures = sum(check(*table) for table in TABLES)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
