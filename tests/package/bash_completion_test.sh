#!/usr/bin/env bash
# Sources the bash completion of asm180 and checks what it offers for typed command lines.
# Usage: bash_completion_test.sh COMPLETION-SCRIPT
set -u
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
mkdir out lib2 "my dir" sub.d src
touch hello.asm PROG.ASM notes.txt src/mon.asm src/mon.lst "my dir/a b.asm" out.txt

# shellcheck source=/dev/null
source "$script"
COMP_WORDBREAKS=${COMP_WORDBREAKS:-$' \t\n"\'><=;|&(:'}

failures=0
# check LINE EXPECTED: the replies for the command line typed up to its end, sorted.
check() {
  COMP_LINE=$1
  COMP_POINT=${#1}
  read -r -a COMP_WORDS <<<"$1"
  COMP_CWORD=${#COMP_WORDS[@]}
  [[ $1 == *' ' ]] || COMP_CWORD=$((COMP_CWORD - 1))
  _asm180 asm180
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
  if [[ $got != "$2" ]]; then
    printf 'FAIL  %-32s expected [%s]\n      %-32s got      [%s]\n' "'$1'" "$2" "" "$got"
    failures=$((failures + 1))
  fi
}

# The options of this build.
check 'asm180 --he' '--help'
check 'asm180 --' '--bin --bin-range= --color= --define= --dep-phony --dep-target= --depfile= --diagnostics-column-unit= --diagnostics= --fill= --help --include-dir= --lsp --output= --quiet --sld --undocumented --version --xref'
check 'asm180 -' '--bin --bin-range= --color= --define= --dep-phony --dep-target= --depfile= --diagnostics-column-unit= --diagnostics= --fill= --help --include-dir= --lsp --output= --quiet --sld --undocumented --version --xref -A -D -L -M0 -M1 -O -S'
check 'asm180 --color=' 'always auto never'
check 'asm180 --diagnostics-column-unit ' 'byte display'
check 'asm180 --z' ''
check 'asm180 --sld=no' 'notes.txt'
check 'asm180 --include-dir=o' 'out'
check 'asm180 --depfile=no' 'notes.txt'
check 'asm180 --output ou' 'out out.txt'
# A define's text is the user's own: nothing to offer.
check 'asm180 --define=' ''
check 'asm180 --define B' ''

# Classic switches.
check 'asm180 +A' '+A +AI +AM'
check 'asm180 hello +M' '+M0 +M1'
check 'asm180 +h' ''

# Devices: directories whose names are letters and digits, with the colon.
check 'asm180 +P' '+Plib2: +Pout: +Psrc:'
check 'asm180 +Po' '+Pout:'
check 'asm180 -tl' '-tlib2:'
check 'asm180 +Vsu' ''
# After a colon the shell replaces only what follows it.
check 'asm180 +Pout:' ''

# Source names: *.asm and *.ASM, and directories to reach them.
check 'asm180 ' 'PROG.ASM hello.asm lib2 my dir out src sub.d'
check 'asm180 h' 'hello.asm'
check 'asm180 +L src/' 'src/mon.asm'
check 'asm180 my' 'my dir'
check 'asm180 my\ dir/' ''
check 'asm180 n' ''

# Values of long options, with a list as options will have them.
_asm180_long_options=(--diagnostics=classic\|gnu --include-dir=DIR --bin\[=FILE\] --quiet --help)
check 'asm180 --' '--bin --diagnostics= --help --include-dir= --quiet'
check 'asm180 --diagnostics=' 'classic gnu'
check 'asm180 --diagnostics=g' 'gnu'
check 'asm180 --diagnostics g' 'gnu'
check 'asm180 --include-dir=o' 'out'
check 'asm180 --include-dir ' 'lib2 my dir out src sub.d'
check 'asm180 --bin=n' 'notes.txt'
check 'asm180 --bin n' ''
check 'asm180 --quiet h' 'hello.asm'
# After "--" every word belongs to the command.
check 'asm180 -- --q' ''
check 'asm180 -- --diagnostics g' ''

if ((failures)); then
  echo "$failures completion checks failed"
  exit 1
fi
echo "every completion check passed"
