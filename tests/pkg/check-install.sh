#!/bin/sh
# Runs `make install` into a scratch DESTDIR with its own PREFIX, checks the
# files, then checks that `make uninstall` removes those and nothing else,
# and of the directories, those the install made that are left empty.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
dest=$(mktemp -d)
log=$dest.log
trap 'rm -rf "$dest" "$log"' EXIT
prefix=/opt/dirpad-check

fail() {
    cat "$log" >&2
    echo "install check failed: $*" >&2
    exit 1
}

mkdir -p "$dest$prefix/share/man" # there before: stays, though left empty
make -C "$src" install DESTDIR="$dest" PREFIX=$prefix BUILD=build-install >"$log" 2>&1 ||
    fail "make install"
[ -x "$dest$prefix/bin/dirpad" ] || fail "no $prefix/bin/dirpad"
[ -f "$dest$prefix/share/man/man1/dirpad.1" ] || fail "no $prefix/share/man/man1/dirpad.1"
"$dest$prefix/bin/dirpad" --version >/dev/null || fail "the installed dirpad does not run"
sh "$src/tests/pkg/check-hardening.sh" "$dest$prefix/bin/dirpad" >"$log" 2>&1 || fail "hardening"

echo "not ours" >"$dest$prefix/bin/other"
make -C "$src" uninstall DESTDIR="$dest" PREFIX=$prefix BUILD=build-install >"$log" 2>&1 ||
    fail "make uninstall"
left=$(cd "$dest" && find . ! -type d)
[ "$left" = ".$prefix/bin/other" ] || fail "after uninstall: $left"
dirs=$(cd "$dest" && find . -type d | sort | tr '\n' ' ')
[ "$dirs" = ". ./opt .$prefix .$prefix/bin .$prefix/share .$prefix/share/man " ] ||
    fail "directories after uninstall: $dirs"
echo "install and uninstall: ok"
