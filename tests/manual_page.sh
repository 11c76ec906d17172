#!/bin/sh
# Renders the manual page (the file given, or bstree.1) with groff and fails on any
# warning or error, if its sections are not the expected ones in man-pages(7) order, or,
# when a version is given, if the page is not of that version.
# Exit status 77 (skipped, for CTest) where groff is not installed.
#
#   tests/manual_page.sh [PAGE [VERSION]]
page=${1:-bstree.1}
version=${2-}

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
if ! printf '%s\n' "$text" | grep -q -x -F '       bstree - watch a binary search tree of integers grow'; then
  echo "the NAME line is missing from the rendered page"
  status=1
fi

# The section headings, in order: man-pages(7) puts NOTES before EXAMPLES, and SEE ALSO
# last.
expected='NAME
SYNOPSIS
DESCRIPTION
EXIT STATUS
NOTES
EXAMPLES
SEE ALSO'
headings=$(printf '%s\n' "$text" | grep -x '[A-Z][A-Z ]*')
if [ "$headings" != "$expected" ]; then
  printf 'the sections are\n%s\ninstead of\n%s\n' "$headings" "$expected"
  status=1
fi

# The footer's left field is the program and its version, from the .TH line.
if [ -n "$version" ]; then
  footer=$(printf '%s\n' "$text" | sed -n '$p')
  case $footer in
    "bstree $version "*) ;;
    *)
      echo "the footer does not name bstree $version: $footer"
      status=1
      ;;
  esac
fi
exit $status
