#!/usr/bin/env python3
"""Checks that the #include lines of src/ keep the layers of the program.

    check_layers.py SRC_DIR       prints every include that breaks a rule; exit 1 if any
    check_layers.py --self-test   runs the checker on small trees with known breaches

The rules: host is the ground and lex uses only host; expr uses only host and lex; settings
uses only host; pass (the record stream) uses only host, lex and expr; timing (the states of the
instructions, from their bytes) uses nothing; codegen uses nothing of asm, outputs or driver;
the macro phase uses nothing of lex, expr, pass, codegen, asm, outputs or driver; pass 2 (asm)
drives its outputs through the one interface of asm/output_sink.h and includes nothing of
outputs, the files that implement it; the run in memory (analysis) writes no file and includes
nothing of outputs either; nothing but the driver and main.cpp includes a driver header; the
run in memory stands above every part of the assembler, so that only the language server, the
driver and main.cpp include its headers; and the language server (lsp) stands above it,
started by the driver or main.cpp alone. Folders that no rule names may include anything but
the driver, and the folders together must form layers: no two may reach each other through
their includes.
"""
import os
import re
import sys
import tempfile

# A folder listed here may include only its own headers and those of these folders.
ONLY = {
    "host": set(),
    "lex": {"host"},
    "expr": {"host", "lex"},
    "settings": {"host"},
    "pass": {"host", "lex", "expr"},
    "timing": set(),
}
# A folder listed here may include anything but the headers of these folders.
NEVER = {
    "codegen": {"asm", "outputs", "driver"},
    "macro": {"lex", "expr", "pass", "codegen", "asm", "outputs", "driver"},
    "asm": {"outputs"},
    "analysis": {"outputs"},
    "outputs": {"macro"},
}
# Only these may include the driver's headers: the driver itself and the entry point.
DRIVER_USERS = {"driver", "main.cpp"}
# The run in memory calls the phases; none of them may call it.
ANALYSIS_USERS = {"analysis", "lsp", "driver", "main.cpp"}
# The language server stands on the run in memory; only the entry point and the driver start it.
LSP_USERS = {"lsp", "driver", "main.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def includes(src):
    """(file, line number, including folder, included folder) for every include of a
    header in another folder; a file directly in src/ is its own "folder"."""
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            folder = rel.split(os.sep)[0] if os.sep in rel else rel
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and "/" in m.group(1):
                        yield rel, number, folder, m.group(1).split("/")[0]


def breaches(src):
    found = []
    edges = {}
    for rel, number, folder, target in includes(src):
        if target == folder:
            continue
        where = "%s:%d: %s includes %s/" % (rel, number, folder, target)
        if target == "driver" and folder not in DRIVER_USERS:
            found.append(where + " (only the driver and main.cpp include the driver)")
        elif target == "analysis" and folder not in ANALYSIS_USERS:
            found.append(where + " (only the language server, the driver and main.cpp include "
                         "the run in memory)")
        elif target == "lsp" and folder not in LSP_USERS:
            found.append(where + " (only the driver and main.cpp include the language server)")
        elif folder in ONLY and target not in ONLY[folder]:
            allowed = ", ".join(sorted(ONLY[folder])) or "nothing"
            found.append(where + " (%s uses only %s)" % (folder, allowed))
        elif target in NEVER.get(folder, set()):
            found.append(where + " (%s uses nothing of %s)" % (folder, target))
        if os.path.isdir(os.path.join(src, folder)):
            edges.setdefault(folder, set()).add(target)
    # Layers: a folder that reaches itself through the includes of others is in a cycle.
    for start in sorted(edges):
        seen, todo = set(), list(edges[start])
        while todo:
            f = todo.pop()
            if f == start:
                found.append("%s reaches itself through the includes of other folders" % start)
                break
            if f not in seen:
                seen.add(f)
                todo.extend(edges.get(f, ()))
    return found


def self_test():
    cases = {
        # (file, its text) ... -> the breaches expected, by what they name
        "clean": ([("lex/a.h", '#include "host/h.h"\n'), ("main.cpp", '#include "driver/d.h"\n'),
                   ("codegen/c.cpp", '#include "pass/p.h"\n#include "c.h"\n')], []),
        "lower layer uses a higher one": ([("lex/a.h", '#include "asm/run.h"\n')],
                                          ["lex includes asm/"]),
        "codegen reaches the run": ([("codegen/c.cpp", '  #  include "asm/pass2.h"\n')],
                                    ["codegen includes asm/"]),
        "the timing table uses the assembler": (
            [("timing/t.cpp", '#include "codegen/encoders.h"\n')], ["timing includes codegen/"]),
        "macro uses the lexer": ([("macro/m.cpp", '#include "lex/token.h"\n')],
                                 ["macro includes lex/"]),
        "driver header outside the driver": ([("newmod/x.cpp", '#include "driver/driver.h"\n')],
                                             ["newmod includes driver/"]),
        "a phase calls the run in memory": ([("asm/p.cpp", '#include "analysis/analysis.h"\n')],
                                            ["asm includes analysis/"]),
        "pass 2 reaches past the interface into an output": (
            [("asm/pass2.cpp", '#include "outputs/listing.h"\n')], ["asm includes outputs/"]),
        "the run in memory makes a file": (
            [("analysis/a.cpp", '#include "outputs/file_outputs.h"\n')],
            ["analysis includes outputs/"]),
        "an output is set up by the driver, beside the interface": (
            [("driver/d.cpp", '#include "outputs/file_outputs.h"\n#include "asm/output_sink.h"\n'),
             ("outputs/o.h", '#include "asm/output_sink.h"\n')], []),
        "a phase calls the language server": ([("asm/p.cpp", '#include "lsp/server.h"\n')],
                                              ["asm includes lsp/"]),
        "the run in memory calls the language server": (
            [("analysis/a.cpp", '#include "lsp/server.h"\n')], ["analysis includes lsp/"]),
        "the language server uses the run in memory": (
            [("lsp/s.cpp", '#include "analysis/analysis.h"\n')], []),
        "the run in memory uses the driver": (
            [("analysis/a.cpp", '#include "driver/long_options.h"\n')],
            ["analysis includes driver/"]),
        "two folders include each other": (
            [("alpha/a.h", '#include "beta/b.h"\n'), ("beta/b.h", '#include "alpha/a.h"\n')],
            ["alpha reaches itself", "beta reaches itself"]),
    }
    failures = 0
    for title, (files, expected) in cases.items():
        with tempfile.TemporaryDirectory() as src:
            for rel, text in files:
                os.makedirs(os.path.dirname(os.path.join(src, rel)) or src, exist_ok=True)
                with open(os.path.join(src, rel), "w") as f:
                    f.write(text)
            found = breaches(src)
            ok = len(found) == len(expected) and all(
                any(e in b for b in found) for e in expected)
            if not ok:
                failures += 1
                print("self-test %r: expected %r, found %r" % (title, expected, found))
    return failures


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = breaches(sys.argv[1])
    for b in found:
        print(b)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
