#!/bin/sh
# Builds examples/blink as a project would, with make and with CMake: the object file, the
# value the build defines in it, no work for a second build, and a new object file after an
# included file changes (and with make, after the clock on its command line changes).
# Usage: example_build_test.sh ASM180 SOURCE_DIR [CMAKE]
set -eu
asm180=$(realpath "$1")
cmake=${3:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$2/examples/blink" "$work/blink"
cd "$work/blink"
rm -rf build

fail() {
  echo "FAIL: $*"
  exit 1
}
# Gives the example's files and the object file dates in the past, so that a touched file is
# newer than the object file on any file system.
age() {
  find . -type f -exec touch -d @1000000000 {} +
  touch -d @1000000100 "$@"
}
# Whether the object file was made again: its date is no longer the one age gave it.
rebuilt() {
  [ "$(stat -c %Y "$1")" != 1000000100 ]
}

# make: the object file, its rule, the clock the Makefile gives (6144 kHz: LD BC,307 = 0133H).
make -s ASM180="$asm180" >make.out 2>&1 || { cat make.out; fail "make"; }
grep -q 013301 build/blink.hex || fail "the clock of the build is not in build/blink.hex"
head -1 build/blink.d | grep -q '^build/blink.hex: blink.asm include/z180io.inc include/delay.inc' ||
  fail "build/blink.d: $(cat build/blink.d)"
age build/blink.hex
make -q ASM180="$asm180" || fail "a second make would build again"
make ASM180="$asm180" | grep -q 'Nothing to be done' || fail "a second make did something"
rebuilt build/blink.hex && fail "a second make wrote build/blink.hex"
touch include/timing.inc
make -q ASM180="$asm180" && fail "make does not see the change of an included file"
make -s ASM180="$asm180" >/dev/null || fail "make after touching include/timing.inc"
rebuilt build/blink.hex || fail "touching include/timing.inc did not build build/blink.hex again"
make -q ASM180="$asm180" || fail "make after the rebuild would build again"
# Another clock on the command line builds again, and once built it is up to date; the default
# clock then builds again too.
age build/blink.hex
make -q ASM180="$asm180" CPU_KHZ=9216 && fail "make does not see another CPU_KHZ"
make -s ASM180="$asm180" CPU_KHZ=9216 >/dev/null || fail "make CPU_KHZ=9216 on a built tree"
rebuilt build/blink.hex || fail "CPU_KHZ=9216 did not build build/blink.hex again"
grep -q 01CC01 build/blink.hex || fail "CPU_KHZ=9216 is not in build/blink.hex"  # LD BC,460
make -q ASM180="$asm180" CPU_KHZ=9216 || fail "a second make CPU_KHZ=9216 would build again"
make -q ASM180="$asm180" && fail "make does not see the default clock again"
make -s ASM180="$asm180" >/dev/null || fail "make with the default clock again"
grep -q 013301 build/blink.hex || fail "the default clock is not back in build/blink.hex"
# A deleted include file is a reason to build again, not an error of make (--dep-phony): the
# build then fails in asm180, which cannot find it.
mv include/timing.inc timing.inc.saved
make -s ASM180="$asm180" >/dev/null 2>&1 && fail "make without include/timing.inc succeeded"
[ -f build/blink.hex ] && fail "a failed build left build/blink.hex"
mv timing.inc.saved include/timing.inc
make -s ASM180="$asm180" CPU_KHZ=9216 >/dev/null || fail "make CPU_KHZ=9216"
grep -q 01CC01 build/blink.hex || fail "CPU_KHZ=9216 is not in build/blink.hex"  # LD BC,460
make -s clean
make -s ASM180="$asm180" >/dev/null || fail "make after make clean"

# CMake, with each generator at hand: the same object file, and the same rebuilds.
cmake_build() {  # generator, directory
  dir=$2
  "$cmake" --build "$dir" >build.out 2>&1 || { cat build.out; fail "cmake --build, $1"; }
}
check_cmake() {  # generator
  dir="cmake-$(echo "$1" | tr ' ' _)"
  "$cmake" -S . -B "$dir" -G "$1" -DASM180="$asm180" >cmake.out 2>&1 ||
    { cat cmake.out; fail "cmake -G $1"; }
  cmake_build "$1" "$dir"
  cmp -s "$dir/blink.hex" build/blink.hex || fail "$1: blink.hex differs from make's"
  age "$dir/blink.hex"
  cmake_build "$1" "$dir"
  grep -q Assembling build.out && fail "$1: a second build assembled again"
  rebuilt "$dir/blink.hex" && fail "$1: a second build wrote blink.hex"
  touch include/delay.inc
  cmake_build "$1" "$dir"
  grep -q Assembling build.out || fail "$1: touching include/delay.inc did not assemble again"
  rebuilt "$dir/blink.hex" || fail "$1: blink.hex was not made again"
}
check_cmake "Unix Makefiles"
if command -v ninja >/dev/null 2>&1; then check_cmake Ninja; fi
echo "the example builds with make and CMake"
