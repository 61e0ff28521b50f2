#!/bin/sh
# Checks a built dirpad .deb: its files unpacked into a scratch root, its
# dependencies, and, as root, an install and removal on this machine.
set -eu
deb=$1
version=$(dpkg-deb -f "$deb" Version)
root=$(mktemp -d)
installed=no
cleanup() {
    rm -rf "$root"
    if [ "$installed" = yes ]; then dpkg -r dirpad >/dev/null || true; fi
}
trap cleanup EXIT

fail() {
    echo "package check failed: $*" >&2
    exit 1
}

# The files, unpacked without installing.
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/dirpad" ] || fail "no executable usr/bin/dirpad"
got=$("$root/usr/bin/dirpad" --version) || fail "usr/bin/dirpad --version failed"
[ "$got" = "dirpad $version" ] || fail "--version says '$got', the package is $version"
gzip -dc "$root/usr/share/man/man1/dirpad.1.gz" >"$root/dirpad.1" ||
    fail "no usr/share/man/man1/dirpad.1.gz"
sh "$(dirname "$0")/check-manpage.sh" "$root/dirpad.1" ||
    fail "the installed manual page does not render cleanly"
grep -q '^License: Expat' "$root/usr/share/doc/dirpad/copyright" ||
    fail "usr/share/doc/dirpad/copyright does not give the license"
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' ||
    fail "no dependency on the ncursesw library"
echo "package files: ok"

# An install and a removal, as root only, and never over a dirpad that was
# installed before the check.
if [ "$(id -u)" != 0 ]; then
    echo "package install: skipped (not root)"
    exit 0
fi
if dpkg-query -W -f='${db:Status-Status}' dirpad 2>/dev/null | grep -q '^installed$'; then
    echo "package install: skipped (dirpad is already installed here)"
    exit 0
fi
installed=yes
dpkg -i "$deb" >/dev/null
[ "$(/usr/bin/dirpad --version)" = "dirpad $version" ] || fail "installed dirpad --version"
[ -f /usr/share/man/man1/dirpad.1.gz ] || fail "manual page not installed"
dpkg -r dirpad >/dev/null
installed=no
status=$(dpkg-query -W -f='${db:Status-Status}' dirpad 2>/dev/null || true)
[ "$status" = not-installed ] || [ -z "$status" ] || fail "dirpad left in state '$status'"
[ ! -e /usr/bin/dirpad ] || fail "/usr/bin/dirpad left after removal"
[ ! -e /usr/share/man/man1/dirpad.1.gz ] || fail "manual page left after removal"
echo "package install and removal: ok"
