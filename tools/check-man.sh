#!/bin/sh
# Checks each manual page given: it fails on a control byte other than a tab
# in the source (a "\f" an editor or a script turned into a form feed, which
# groff drops without a word), and on any warning of groff -ww.
# Exit 77 (skipped) where groff is not installed; the bytes are checked first.
status=0
controls=$(printf '[\001-\010\013-\037\177]')
for page in "$@"; do
    found=$(LC_ALL=C grep -n -- "$controls" "$page" | cut -d: -f1 | tr '\n' ' ')
    if [ -n "$found" ]; then
        printf '%s: control bytes on line(s) %s\n' "$page" "$found"
        status=1
    fi
done
[ $status -eq 0 ] || exit $status
command -v groff >/dev/null 2>&1 || { echo "groff not installed; skipped"; exit 77; }
for page in "$@"; do
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || status=1
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings"
        status=1
    fi
done
exit $status
