#!/bin/sh
# Every long option that asm180 --help names is in the list that the completions are made
# from, and every option of that list has its entry in the manual page.
# Usage: long_options_test.sh ASM180 LIST PAGE
asm180=$1
list=$2
page=$3
status=0
listed=$(grep '^--' "$list" | sed 's/\[.*//; s/=.*//')
# The tags of the manual page's entries: the line after each .TP, as plain text.
entries=$(grep -A1 '^\.TP' "$page" | grep -v '^\.TP\|^--$' |
  sed 's/\\f[BIRP]//g; s/\\-/-/g' | grep -o -- '--[a-z][a-z0-9-]*')
for option in $("$asm180" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
  if ! printf '%s\n' "$listed" | grep -qx -- "$option"; then
    echo "$option is in asm180 --help but not in $list"
    status=1
  fi
done
for option in $listed; do
  if ! printf '%s\n' "$entries" | grep -qx -- "$option"; then
    echo "$option has no entry (.TP) in $page"
    status=1
  fi
done
exit $status
