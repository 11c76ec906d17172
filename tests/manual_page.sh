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

# Checked whatever groff's version, whose indentation and spacing differ (groff 1.24
# indents the text by 5 columns, 1.22 by 7): each line with its runs of blanks squeezed to
# one and none at its ends, and a heading told by being less indented than the text.
squeezed=$(printf '%s\n' "$text" | sed 's/[[:space:]][[:space:]]*/ /g; s/^ //; s/ $//')

# The NAME section is the page's name and one-line summary, as whatis(1) shows them.
name_line=$(printf '%s\n' "$squeezed" | sed -n '/^NAME$/{n;p;q;}')
if [ "$name_line" != 'bstree - watch a binary search tree of integers grow' ]; then
  printf 'the NAME line is "%s"\n' "$name_line"
  status=1
fi

# The section headings, in order: man-pages(7) puts NOTES before EXAMPLES, and SEE ALSO
# last.
indent=$(printf '%s\n' "$text" | sed -n '/^[[:space:]]*NAME$/{n;p;q;}' | sed 's/[^ ].*//' | wc -c)
expected='NAME
SYNOPSIS
DESCRIPTION
EXIT STATUS
NOTES
EXAMPLES
SEE ALSO'
headings=$(printf '%s\n' "$text" | awk -v indent="$indent" '
  match($0, /[^ ]/) && RSTART < indent && $0 ~ /^ *[A-Z][A-Z ]*$/ { sub(/^ */, ""); print }')
if [ "$headings" != "$expected" ]; then
  printf 'the sections are\n%s\ninstead of\n%s\n' "$headings" "$expected"
  status=1
fi

# The header names the page, BSTREE(1), at both ends; the footer's left field is the
# program and its version, from the .TH line.
header=$(printf '%s\n' "$squeezed" | sed -n '/./{p;q;}')
case $header in
  "BSTREE(1) "*" BSTREE(1)") ;;
  *)
    echo "the header does not name BSTREE(1) at both ends: $header"
    status=1
    ;;
esac
if [ -n "$version" ]; then
  # shellcheck disable=SC2016 # $ is sed's last line
  footer=$(printf '%s\n' "$squeezed" | sed -n '/./h; ${x;p;}')
  case $footer in
    "bstree $version "*" BSTREE(1)") ;;
    *)
      echo "the footer does not name bstree $version: $footer"
      status=1
      ;;
  esac
fi
exit $status
