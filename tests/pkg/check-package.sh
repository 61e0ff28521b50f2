#!/bin/sh
# Checks a built dirpad .deb: its files unpacked into a scratch directory,
# its dependencies, and an install and removal with dpkg in a scratch root.
set -eu
deb=$1
version=$(dpkg-deb -f "$deb" Version)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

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
sh "$(dirname "$0")/check-hardening.sh" "$root/usr/bin/dirpad" >/dev/null
echo "package files: ok"

# An install and a removal with dpkg, in a scratch root with its own
# package database, so that the machine's own is never touched. That
# database starts with the entries of the packages dirpad depends on, copied
# from this machine's, so dpkg checks the dependencies as it would here.
target=$root/target
admin=$target/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
for dep in $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/[,|]/ /g'); do
    # One missing here is left out, and dpkg -i below says so.
    entry=$(dpkg-query -s "$dep" 2>/dev/null) || continue
    printf '%s\n\n' "$entry" >>"$admin/status"
    : >"$admin/info/$(dpkg-query -W -f='${binary:Package}' "$dep").list"
done
scratch_dpkg() {
    dpkg --root="$target" --admindir="$admin" --log="$root/dpkg.log" --force-not-root "$@" \
        >"$root/dpkg.out" 2>&1 || {
        cat "$root/dpkg.out" >&2
        fail "dpkg $*"
    }
}
status() {
    dpkg-query --admindir="$admin" -W -f='${db:Status-Status}' dirpad 2>/dev/null || true
}
scratch_dpkg -i "$deb"
[ "$(status)" = installed ] || fail "dirpad is '$(status)' after dpkg -i"
[ "$("$target/usr/bin/dirpad" --version)" = "dirpad $version" ] || fail "installed dirpad --version"
[ -f "$target/usr/share/man/man1/dirpad.1.gz" ] || fail "manual page not installed"
scratch_dpkg -r dirpad
case $(status) in
not-installed | "") ;;
*) fail "dirpad left in state '$(status)'" ;;
esac
[ ! -e "$target/usr/bin/dirpad" ] || fail "usr/bin/dirpad left after removal"
[ ! -e "$target/usr/share/man/man1/dirpad.1.gz" ] || fail "manual page left after removal"
echo "package install and removal in a scratch root: ok"
