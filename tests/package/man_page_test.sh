#!/bin/sh
# Checks that the manual page renders without a single warning and names the version it
# describes. Usage: man_page_test.sh PAGE VERSION
page=$1
version=$2
status=0
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
  status=1
fi
if command -v mandoc >/dev/null 2>&1 && ! mandoc -Tlint -Wwarning "$page"; then
  status=1
fi
if ! grep -q "^\.TH ASM180 1 [0-9-]* \"asm180 $version\"" "$page"; then
  echo "the .TH line of $page does not name asm180 $version"
  status=1
fi
exit $status
