#!/bin/sh
# Formats each manual page given and fails on any groff warning.
# Exit 77 (skipped) where groff is not installed.
command -v groff >/dev/null 2>&1 || { echo "groff not installed; skipped"; exit 77; }
status=0
for page in "$@"; do
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || status=1
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings"
        status=1
    fi
done
exit $status
