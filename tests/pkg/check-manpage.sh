#!/bin/sh
# Renders a manual page with man-db and with groff and fails on any warning
# either of them prints.
set -u
page=$1
status=0
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf 'man warns about %s:\n%s\n' "$page" "$warnings"
    status=1
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
    status=1
fi
exit $status
