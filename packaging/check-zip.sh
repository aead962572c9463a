#!/usr/bin/env bash
# Checks the Windows zip as a user meets it: unpacks it, checks that its folder holds the
# programs, the README, the notices, the manual pages and the sample, its texts with CR LF line
# ends, and converts the sample with fenwold.exe and back with marrish.exe under wine,
# comparing the bytes they write.
#
#   packaging/check-zip.sh PACKAGE.zip POSIX_BUILD_DIR
#
# fenwold.exe's output must be samples/report.1251, the reference made without the programs;
# marrish.exe's, converting that back, must be what marrish of POSIX_BUILD_DIR (a build of the
# same sources for this host) writes.
#
# Needs wine (Debian: wine64) and cmake, which unpacks the zip. When one is missing it says
# "skipped: ..." and ends with status 0, unless CI is set in the environment: a check that CI
# asks for must not vanish. The wine prefix is made for this run and removed after it.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE.zip POSIX_BUILD_DIR" >&2
  exit 2
fi
zip=$(realpath "$1")
build_dir=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/..")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

skip() {
  if [ -n "${CI:-}" ]; then
    echo "check-zip: FAILED: $1 (CI is set, so the check cannot be skipped)" >&2
    exit 1
  fi
  echo "check-zip: skipped: $1"
  exit 0
}
fail() {
  echo "check-zip: FAILED: $*" >&2
  exit 1
}

for program in "$wine" "$wineserver"; do
  [ -x "$program" ] || skip "no $program (Debian: wine64)"
done
for tool in cmake cmp; do
  command -v "$tool" >/dev/null || skip "no $tool on PATH"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-zip.XXXXXX")
export WINEPREFIX=$scratch/wine WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=
# No debugger on a crash, so that its exit status is always a failure; no .NET or web engine.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=;mshtml="
cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The zip unpacks into one folder named as the zip is, and holds nothing else.
(cd "$scratch" && cmake -E tar xf "$zip")
folder=$scratch/$(basename "$zip" .zip)
[ -d "$folder" ] || fail "the zip does not unpack into $(basename "$folder")"
expected_files=$'NOTICES.txt\nREADME.txt\nbin/fenwold.exe\nbin/marrish.exe\nfenwold.txt\nmarrish.txt\nreport.866'
files=$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
[ "$(cd "$scratch" && ls -A)" = "$(basename "$folder")" ] || fail "the zip holds more than its folder"

for text in README.txt NOTICES.txt fenwold.txt marrish.txt; do
  [ -s "$folder/$text" ] || fail "$text is empty"
  # Every line, the last one too, ends with CR LF.
  ! LC_ALL=C grep -q $'[^\r]$\|^$' "$folder/$text" || fail "$text has a line not ended by CR LF"
  [ "$(tail -c 2 "$folder/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "$text does not end with CR LF"
done
grep -q 'cmd.exe' "$folder/README.txt" || fail "README.txt does not say how to run in cmd.exe"
grep -q 'ZPL-2.1' "$folder/NOTICES.txt" || fail "NOTICES.txt lacks mingw-w64's licences"
grep -q '^NAME' "$folder/fenwold.txt" || fail "fenwold.txt is not the rendered manual page"
cmp "$folder/report.866" "$source_dir/samples/report.866" ||
  fail "the zip's sample differs from samples/report.866"

# The wine recipe: a new prefix, then a persistent wineserver and wine's services started with
# no pipe of ours, so that later runs are quick and no service holds our output open.
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wineserver" -w </dev/null >/dev/null 2>&1
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot </dev/null >/dev/null 2>&1

# Runs PROGRAM IN OUT in DIR and checks the run's end.
convert() {
  local dir=$1 program=$2 in=$3 out=$4
  local status=0
  (cd "$dir" && "${@:5}" "$program" "$in" "$out" </dev/null >"$out.stdout" 2>"$out.stderr") ||
    status=$?
  [ "$status" -eq 0 ] ||
    fail "$program $in $out ended with status $status: $(cat "$dir/$out.stdout" "$dir/$out.stderr")"
  grep -q 'Success!' "$dir/$out.stdout" || fail "$program $in $out did not say Success!"
  rm "$dir/$out.stdout" "$dir/$out.stderr"
}
# In the unpacked folder, as README.txt tells a user to run them.
convert "$folder" bin/fenwold.exe report.866 report.1251 "$wine"
convert "$folder" bin/marrish.exe report.1251 report.back.866 "$wine"
mkdir "$scratch/posix"
cp "$folder/report.1251" "$scratch/posix/"
convert "$scratch/posix" "$build_dir/marrish/marrish" report.1251 expected.back.866
cmp "$folder/report.1251" "$source_dir/samples/report.1251" ||
  fail "fenwold.exe wrote other bytes than samples/report.1251"
cmp "$folder/report.back.866" "$scratch/posix/expected.back.866" ||
  fail "marrish.exe wrote other bytes than the POSIX marrish"
echo "check-zip: passed: the unpacked fenwold.exe and marrish.exe converted the sample under wine"
