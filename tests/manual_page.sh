#!/bin/sh
# Renders the manual page (the file given, or bst.1) with groff and fails on any
# warning or error, or if a section is missing from the rendered text.
# Exit status 77 (skipped, for CTest) where groff is not installed.
page=${1:-bst.1}

if ! command -v groff >/dev/null 2>&1; then
  echo "groff not found: skipped"
  exit 77
fi

# -ww turns on every warning; -z formats without writing the result.
if ! messages=$(groff -man -ww -z "$page" 2>&1); then
  printf 'groff failed on %s:\n%s\n' "$page" "$messages"
  exit 1
fi
if [ -n "$messages" ]; then
  printf 'groff warns about %s:\n%s\n' "$page" "$messages"
  exit 1
fi

text=$(groff -man -Tascii -P-cbou "$page" 2>&1) || {
  printf 'groff failed on %s\n' "$page"
  exit 1
}
status=0
for line in 'bst - watch a binary search tree of integers grow' \
  NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES NOTES; do
  if ! printf '%s\n' "$text" | grep -q -x -F -e "$line" -e "       $line"; then
    echo "missing from the rendered page: $line"
    status=1
  fi
done
exit $status
