#!/usr/bin/env bash
# Checks the packages that cpack made, without installing anything on the system: the .deb's
# control data and contents, the unpacked asm180 on an unpacked example (its outputs must be
# those of the reference build), the manual page and the completion from the package, an
# install and a purge in a scratch root that leave a file of the user's alone, and the
# .tar.gz holding the same files.
# Usage: package_test.sh PACKAGE.deb PACKAGE.tar.gz REFERENCE-ASM180
set -u
deb=$(realpath "$1")
tgz=$(realpath "$2")
reference=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Control data: the C library as the only dependency (the release build carries its C++
# runtime), no maintainer scripts and no configuration files.
info=$(dpkg-deb -I "$deb")
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in $(printf '%s' "$depends" | sed 's/([^)]*)//g; s/,/ /g'); do
  case $dependency in
    libc6) ;;
    *) fail "unexpected dependency $dependency ($depends)" ;;
  esac
done
printf '%s' "$depends" | grep -q 'libc6' || fail "no dependency on libc6 ($depends)"
for member in preinst postinst prerm postrm conffiles; do
  printf '%s\n' "$info" | grep -qw "$member" && fail "the package has $member"
done

# Contents: everything under /usr, and the files a user looks for.
contents=$(dpkg -c "$deb" | awk '{print $NF}')
printf '%s\n' "$contents" | grep -v '^\./usr/' | grep -q . && fail "files outside /usr"
expected=(usr/bin/asm180 usr/share/man/man1/asm180.1 usr/share/bash-completion/completions/asm180
  usr/share/zsh/site-functions/_asm180 usr/share/doc/asm180/README.md
  usr/share/doc/asm180/examples/hello.asm usr/share/doc/asm180/examples/monitor.asm
  usr/share/doc/asm180/examples/editors/asm180.lua usr/share/doc/asm180/examples/editors/asm180.el
  usr/share/doc/asm180/examples/editors/languages.toml)
for file in "${expected[@]}"; do
  printf '%s\n' "$contents" | grep -qx "\./$file" || fail "$file is not in the package"
done

# The unpacked program assembles the unpacked examples as the reference build does.
dpkg-deb -x "$deb" "$work/root"
# The executable needs no shared library but the C library, as its dependencies say.
needed=$(objdump -p "$work/root/usr/bin/asm180" | awk '$1 == "NEEDED" {print $2}')
for library in $needed; do
  case $library in
    libc.so.* | ld-linux*) ;;
    *) fail "usr/bin/asm180 needs $library" ;;
  esac
done
for example in hello monitor; do
  for run in package reference; do
    mkdir -p "$work/$run-$example"
    cp -p "$work/root/usr/share/doc/asm180/examples/$example.asm" "$work/$run-$example/"
  done
  (cd "$work/package-$example" && SOURCE_DATE_EPOCH=0 TZ=UTC "$work/root/usr/bin/asm180" +D "$example" \
    >console.txt) || fail "the packaged asm180 failed on $example.asm"
  (cd "$work/reference-$example" && SOURCE_DATE_EPOCH=0 TZ=UTC "$reference" +D "$example" >console.txt)
  diff -r "$work/reference-$example" "$work/package-$example" >/dev/null ||
    fail "the packaged asm180 writes other outputs for $example.asm"
  [ -s "$work/package-$example/$example.obj" ] || fail "no object file for $example.asm"
done

# The manual page renders without a warning; the completion loads and completes.
warnings=$(groff -man -ww -z "$work/root/usr/share/man/man1/asm180.1" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
replies=$(bash -c 'source "$1"; COMP_LINE="asm180 --vers"; COMP_POINT=${#COMP_LINE}
  _asm180; echo "${COMPREPLY[*]}"' - "$work/root/usr/share/bash-completion/completions/asm180")
[ "$replies" = "--version" ] || fail "the packaged bash completion offers [$replies] for --vers"

# Installed into a scratch root and purged again, the package leaves the user's file alone
# and nothing of its own.
root=$work/dpkg-root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/usr/share/doc/asm180"
touch "$root/var/lib/dpkg/status"
echo "my notes" >"$root/usr/share/doc/asm180/notes.txt"
dpkg=(dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless)
if "${dpkg[@]}" -i "$deb" >/dev/null 2>&1; then
  [ -x "$root/usr/bin/asm180" ] || fail "dpkg -i did not install usr/bin/asm180"
  "${dpkg[@]}" --purge asm180 >/dev/null 2>&1 || fail "dpkg --purge failed"
  left=$(cd "$root" && find usr -type f)
  [ "$left" = "usr/share/doc/asm180/notes.txt" ] || fail "after the purge: [$left]"
  [ "$(cat "$root/usr/share/doc/asm180/notes.txt")" = "my notes" ] || fail "the user's file changed"
else
  fail "dpkg -i into a scratch root failed"
fi

# The .tar.gz holds the same files under its top directory.
mkdir "$work/tgz" && tar -xzf "$tgz" -C "$work/tgz"
from_deb=$(cd "$work/root/usr" && find . -type f | sort)
from_tgz=$(cd "$work/tgz"/* && find . -type f | sort)
[ "$from_deb" = "$from_tgz" ] || fail "the .tar.gz holds other files than the .deb"
"$work"/tgz/*/bin/asm180 --version >/dev/null || fail "asm180 --version from the .tar.gz failed"

if ((failures)); then
  echo "$failures package checks failed"
  exit 1
fi
echo "every package check passed"
