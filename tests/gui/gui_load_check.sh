#!/usr/bin/env bash
# Runs examples/gui_load in a real window (Xvfb; Qt's offscreen platform where Xvfb is missing)
# while a ten-second statement runs, presses Cancel two seconds in, and checks that the event
# loop never stalled longer than 50 ms and that the statement ended within a second of Cancel.
#   gui_load_check.sh GUI_LOAD_BINARY
# SQLite always; MariaDB and PostgreSQL where the DBAPI_MYSQL_* and DBAPI_PG_* variables are set.
set -euo pipefail

binary=${1:?usage: $0 GUI_LOAD_BINARY}
work=$(mktemp -d /tmp/dbapi-gui.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
export XDG_RUNTIME_DIR=$work
# Under LeakSanitizer: whole stacks, so that the suppressions of the window system's libraries
# can match frames that fast unwinding loses inside them.
if [[ -n ${ASAN_OPTIONS:-} ]]; then
    export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
fi

if command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1024x768x24")
else
    echo "gui_load_check: no xvfb-run, using Qt's offscreen platform"
    run=(env QT_QPA_PLATFORM=offscreen)
fi

failures=0
check() { # name, gui_load options...
    local name=$1
    shift
    local out
    out=$("${run[@]}" "$binary" --rows 20000 --cancel-after 2000 --quit "$@" 2>"$work/stderr") || {
        echo "FAIL $name: gui_load exited with $?"; cat "$work/stderr"; failures=$((failures + 1)); return; }
    local outcome stall cancel
    outcome=$(sed -n 's/^outcome: //p' <<<"$out")
    stall=$(sed -n 's/^longest stall: \(-\?[0-9]*\) ms$/\1/p' <<<"$out")
    cancel=$(sed -n 's/^cancel to end: \(-\?[0-9]*\) ms$/\1/p' <<<"$out")
    if [[ $outcome == cancelled && -n $stall && $stall -le 50 && -n $cancel && $cancel -ge 0 && $cancel -lt 1000 ]]; then
        echo "ok   $name: longest stall ${stall} ms, cancel to end ${cancel} ms"
    else
        echo "FAIL $name:"; echo "$out"; cat "$work/stderr"; failures=$((failures + 1))
    fi
}

check sqlite --sqlite "$work/gui.db" \
    --slow-sql "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000) SELECT count(*) FROM c"
if [[ -n ${DBAPI_MYSQL_HOST:-} ]]; then
    check mariadb --server mysql --slow-sql "SELECT SLEEP(10)"
fi
if [[ -n ${DBAPI_PG_HOST:-} ]]; then
    check kingbase --server kingbase --slow-sql "SELECT pg_sleep(10)"
fi
((failures == 0))
