#!/bin/sh
# The manual-page check on pages made to fail it: a form feed where "\fR" was
# meant, and a macro groff -ww warns about; a clean page passes.
# usage: check_man_test.sh CHECK_SCRIPT FIXTURE_DIR
check=$1
pages=$2
status=0
expect() { # page, exit status, text the report must hold
    out=$(sh "$check" "$pages/$1" 2>&1)
    code=$?
    if [ "$code" -eq 77 ]; then
        echo "$1: groff not installed; skipped"
        exit 77
    fi
    if [ "$code" -ne "$2" ]; then
        printf '%s: exit %s, expected %s\n%s\n' "$1" "$code" "$2" "$out"
        status=1
    fi
    case $out in
        *"$3"*) ;;
        *) printf '%s: report lacks "%s":\n%s\n' "$1" "$3" "$out"; status=1 ;;
    esac
}
expect form_feed.1 1 "control bytes on line(s) 5"
expect warning.1 1 "warning: macro 'NOSUCH' not defined"
expect clean.1 0 ""
exit $status
