#!/usr/bin/env bash
# Renders the given manual pages (gzip'd, as installed) with groff for a UTF-8 terminal and
# checks that groff has no warning about them, and that fenwold's page shows the mark that box
# drawing becomes as the mark FENWOLD writes for it (read back through iconv).
#
#   packaging/check-manual-pages.sh FENWOLD FENWOLD_PAGE.1.gz [PAGE.1.gz...]
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 FENWOLD FENWOLD_PAGE.1.gz [PAGE.1.gz...]" >&2
  exit 2
fi
fenwold=$(realpath "$1")
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-manual-pages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

for page in "$@"; do
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: groff warns: $warnings" >&2
    exit 1
  fi
done

# cp866's vertical line of box drawing (0xB3), converted.
printf '\263' >"$scratch/box.866"
# PROGRAM_RUNNER: the words that start a program of another architecture (check_common.sh).
read -ra runner <<<"${PROGRAM_RUNNER:-}"
(cd "$scratch" && ${runner[@]+"${runner[@]}"} "$fenwold" box.866 box.1251 </dev/null >/dev/null 2>&1) || {
  echo "$fenwold did not convert a box drawing mark" >&2
  exit 1
}
mark=$(iconv -f cp1251 -t utf-8 "$scratch/box.1251")
rendered=$(zcat "$1" | groff -man -Tutf8 -P-c -P-b -P-u 2>/dev/null)
if ! grep -q "box drawing becomes .*$mark" <<<"$(tr -s ' \n' ' ' <<<"$rendered")"; then
  echo "$1: the page does not show box drawing becoming $mark, the mark fenwold writes" >&2
  exit 1
fi
# The control bytes 0x0F, 0x14 and 0x15, converted: the marks the page names for them.
printf '\017\024\025' >"$scratch/controls.866"
(cd "$scratch" && ${runner[@]+"${runner[@]}"} "$fenwold" controls.866 controls.1251 </dev/null >/dev/null 2>&1) || {
  echo "$fenwold did not convert the control bytes" >&2
  exit 1
}
marks=$(iconv -f cp1251 -t utf-8 "$scratch/controls.1251")
expected="0x0F, 0x14 and 0x15 become ${marks:0:1}, ${marks:1:1} and ${marks:2:1}"
if ! grep -qF "$expected" <<<"$(tr -s ' \n' ' ' <<<"$rendered")"; then
  echo "$1: the page does not say '$expected', as fenwold converts them" >&2
  exit 1
fi
# Each page names the two options, which the programs answer with status 0.
for page in "$@"; do
  for option in --help --version; do
    zcat "$page" | groff -man -Tutf8 -P-c -P-b -P-u 2>/dev/null | grep -q -- "$option" ||
      { echo "$page does not name $option" >&2; exit 1; }
  done
done
for option in --help --version; do
  ${runner[@]+"${runner[@]}"} "$fenwold" "$option" </dev/null >/dev/null 2>&1 || {
    echo "$fenwold $option ended with status $?" >&2
    exit 1
  }
done
echo "check-manual-pages: the pages render without warnings, show $mark for box drawing and $marks for 0x0F, 0x14 and 0x15, and name --help and --version"
