#!/bin/sh
# Checks that an installed dirpad binary carries the usual hardening: a
# position-independent executable, relocations read-only and bound at start
# (full RELRO), the stack protector, and fortified libc calls.
set -eu
bin=$1

fail() {
    echo "hardening check failed for $bin: $*" >&2
    exit 1
}

readelf -h "$bin" | grep -q 'Type:[[:space:]]*DYN' || fail "not a position-independent executable"
readelf -lW "$bin" | grep -q 'GNU_RELRO' || fail "no read-only relocations (RELRO)"
readelf -dW "$bin" | grep -q 'BIND_NOW' || fail "symbols are not bound at start (BIND_NOW)"
syms=$(readelf --dyn-syms -W "$bin")
echo "$syms" | grep -q '__stack_chk_fail' || fail "no stack protector"
echo "$syms" | grep -q '__[a-z]*_chk@' || fail "no fortified libc calls"
echo "hardening of $(basename "$bin"): ok"
