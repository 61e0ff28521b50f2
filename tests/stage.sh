#!/bin/sh
# The stages of `make test`, each with its output kept in a log, and the
# short summary that the run ends with.
#
#   stage.sh DIR NAME COMMAND...  runs COMMAND with its output in DIR/NAME.log
#                                 and notes its result and time; on failure
#                                 prints the failing assertions, the log's
#                                 tail and the summary, and fails
#   stage.sh DIR --summary        prints the summary and the closing count
#
# A stage that runs ctest is summed up by ctest's counts; another by the
# last line of its log that ends in ": ok", else by "ok" (or nothing when
# it failed).
set -u
dir=$1
name=$2
shift 2
summary=$dir/summary
counts=$dir/counts
tailLines=40

# ctest's counts in a log: "passed failed skipped", nothing if it ran none.
ctest_counts() {
    awk '
        /^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ {
            ran = 1; failed += $4; total += $NF
        }
        /\(Skipped\)$/ { skipped++ }
        END { if (ran) print total - failed - skipped, failed, skipped + 0 }
    ' "$1"
}

# The failing assertions in a log of tests (googletest's "FILE:LINE: Failure"
# and what follows it, up to the end of the case), each under the case it
# failed in; at most maxFailureLines lines.
maxFailureLines=120
failures_of() {
    awk -v max="$maxFailureLines" '
        function put(line) { if (shown < max) print line; shown++ }
        /^\[ RUN      \] / { test = substr($0, 14); inside = 0; named = 0; next }
        /^\[  FAILED  \] |^\[       OK \] |^\[  SKIPPED \] / { inside = 0; next }
        /: Failure$/ {
            if (!named) { put("in " test ":"); named = 1 }
            inside = 1
        }
        inside { put("  " $0) }
        END { if (shown > max) print "  ... and " shown - max " more lines" }
    ' "$1"
}

# What a stage's log says it did.
result_of() {
    counts_now=$(ctest_counts "$1")
    if [ -n "$counts_now" ]; then
        read -r passed failed skipped <<EOF
$counts_now
EOF
        text="$passed passed"
        [ "$failed" = 0 ] || text="$text, $failed failed"
        [ "$skipped" = 0 ] || text="$text, $skipped skipped"
        echo "$text"
        return
    fi
    grep ': ok$' "$1" | tail -n 1 | grep . || { [ "$status" != 0 ] || echo ok; }
}

print_summary() {
    echo
    echo "make test summary (logs in $dir/):"
    [ -f "$summary" ] && cat "$summary"
    if [ -s "$counts" ]; then
        awk '{ p += $1; f += $2; s += $3 }
             END { printf "tests: %d passed, %d failed", p, f; if (s) printf ", %d skipped", s; print "" }' "$counts"
    fi
}

if [ "$name" = --summary ]; then
    print_summary
    exit 0
fi

mkdir -p "$dir"
log=$dir/$name.log
printf '%s ... ' "$name"
start=$(date +%s)
"$@" >"$log" 2>&1
status=$?
seconds=$(($(date +%s) - start))
result=$(result_of "$log")
ctest_counts "$log" >>"$counts"
if [ "$status" = 0 ]; then
    echo "$result (${seconds} s)"
    printf '  %-14s %-56s %4d s\n' "$name" "$result" "$seconds" >>"$summary"
    exit 0
fi
echo "FAILED (${seconds} s)"
printf '  %-14s %-56s %4d s\n' "$name" "FAILED${result:+: $result}" "$seconds" >>"$summary"
echo
failures=$(failures_of "$log")
if [ -n "$failures" ]; then
    echo "---- failing assertions in $log ----"
    echo "$failures"
fi
echo "---- last $tailLines lines of $log ----"
tail -n "$tailLines" "$log"
echo "---- end of $log ----"
print_summary
exit 1
