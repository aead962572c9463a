#!/usr/bin/env bash
# Checks a Windows zip as a user meets it: unpacks it, checks that its folder holds the
# programs, the README, the notices, the programs' help and the sample, its texts with CR LF line
# ends and the help written for Windows, that the programs import only system DLLs, and
# converts the sample with fenwold.exe and back with marrish.exe under the wine of the zip's
# architecture, comparing the bytes they write; then runs README.txt's steps in cmd.exe on a
# console, answering each question Y, and checks that they leave the shipped sample as it is.
#
#   packaging/check-zip.sh PACKAGE.zip POSIX_BUILD_DIR
#
# fenwold.exe's output must be samples/report.1251, the reference made without the programs;
# marrish.exe's, converting that back, must be what marrish of POSIX_BUILD_DIR (a build of the
# same sources for this host) writes.
#
# Needs wine (Debian: wine64 for -win64, wine32:i386 for -win32), objdump, tmux and cmake, which
# unpacks the zip. With one of them missing it fails and says what to install. The wine prefix is
# made for this run and removed after it.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE.zip POSIX_BUILD_DIR" >&2
  exit 2
fi
zip=$(realpath "$1")
build_dir=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/..")
check=check-zip
. "$source_dir/packaging/wine-checks.sh"

require_tools cmake=cmake cmp=diffutils objdump=binutils tmux=tmux

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-zip.XXXXXX")
use_wine_for "$zip" "$scratch"
cleanup() {
  end_wine
  rm -rf "$scratch"
}
trap cleanup EXIT

# The zip unpacks into one folder named as the zip is, and holds nothing else.
(cd "$scratch" && cmake -E tar xf "$zip")
folder=$scratch/$(basename "$zip" .zip)
[ -d "$folder" ] || fail "the zip does not unpack into $(basename "$folder")"
expected_files=$'LICENSE.txt\nNOTICES.txt\nREADME.txt\nbin/fenwold.exe\nbin/marrish.exe\nfenwold.txt\nmarrish.txt\nreport.866'
files=$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
[ "$(cd "$scratch" && ls -A)" = "$(basename "$folder")" ] || fail "the zip holds more than its folder"

for text in README.txt LICENSE.txt NOTICES.txt fenwold.txt marrish.txt; do
  [ -s "$folder/$text" ] || fail "$text is empty"
  # Every line, the last one too, ends with CR LF.
  ! LC_ALL=C grep -q $'[^\r]$\|^$' "$folder/$text" || fail "$text has a line not ended by CR LF"
  [ "$(tail -c 2 "$folder/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "$text does not end with CR LF"
done
grep -q 'cmd.exe' "$folder/README.txt" || fail "README.txt does not say how to run in cmd.exe"
grep -q 'ZPL-2.1' "$folder/NOTICES.txt" || fail "NOTICES.txt lacks mingw-w64's licences"
# The project's licence, LICENSE with CR LF line ends.
cmp <(sed 's/$/\r/' "$source_dir/LICENSE") "$folder/LICENSE.txt" ||
  fail "LICENSE.txt is not the project's LICENSE"
# The help is written for Windows: it speaks of cmd.exe and of the system's devices, and of
# nothing that only a POSIX system has.
for text in fenwold.txt marrish.txt; do
  grep -q 'cmd.exe' "$folder/$text" || fail "$text does not say how to run in cmd.exe"
  grep -q 'NUL' "$folder/$text" || fail "$text does not name the NUL device"
  ! grep -n -E '/dev/|SIG[A-Z]|\bfg\b|ulimit|LC_ALL|TERM|iconv|\.1\b|\(1\)' "$folder/$text" ||
    fail "$text holds the text above, which is true of POSIX hosts only"
done
grep -q 'Windows Vista' "$folder/README.txt" || fail "README.txt does not say which Windows it needs"
expect_system_imports "$folder/bin/fenwold.exe" "$folder/bin/marrish.exe"
# Each program carries its manifest (packaging/windows.manifest): long names, the Windows it
# runs on.
for exe in "$folder/bin/fenwold.exe" "$folder/bin/marrish.exe"; do
  LC_ALL=C grep -q '<ws2:longPathAware>true</ws2:longPathAware>' "$exe" ||
    fail "$(basename "$exe") has no manifest declaring long paths"
  LC_ALL=C grep -q '<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>' "$exe" ||
    fail "$(basename "$exe") has no manifest declaring Windows Vista"
done
cmp "$folder/report.866" "$source_dir/samples/report.866" ||
  fail "the zip's sample differs from samples/report.866"

start_wine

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

# README.txt's steps as a user types them, in the folder of a new unpacking of the zip: its
# commands (the lines indented by five blanks that run a program or set the PATH) in one cmd.exe
# on a console (a tmux pane), each question answered Y on the keyboard. Each run says Success!,
# and the shipped sample is still the sample at the end.
mkdir "$scratch/readme"
(cd "$scratch/readme" && cmake -E tar xf "$zip")
readme_folder=$scratch/readme/$(basename "$folder")
commands=$(tr -d '\r' <"$folder/README.txt" |
  sed -n 's/^     \(\(bin\\\)\{0,1\}fenwold .*\|\(bin\\\)\{0,1\}marrish .*\|set PATH=.*\)$/\1/p')
runs=$(grep -c -E '^(bin\\)?(fenwold|marrish) ' <<<"$commands")
[ "$runs" -ge 3 ] || fail "README.txt's steps run the programs fewer than three times: $commands"
line=$(paste -s -d '&' <<<"$commands" | sed 's/&/ \& /g')
printf 'clear; %q cmd /c %q; echo "steps ended: $?"; sleep 600\n' "$wine" "$line" >"$scratch/readme/steps.sh"
pane=(tmux -L "check-zip-$$" -f /dev/null)
"${pane[@]}" new-session -d -x 100 -y 80 -c "$readme_folder" "bash $scratch/readme/steps.sh"
screen() { "${pane[@]}" capture-pane -p -S - -E -; }
# A question waiting for its answer is the last line of the pane's text; Y is typed again until
# the run takes it (a key typed before the run reads the keyboard is thrown away).
for _ in $(seq 600); do
  shown=$(screen)
  grep -q '^steps ended: ' <<<"$shown" && break
  if sed '/^$/d' <<<"$shown" | tail -n 1 | grep -q 'Replace? \[Y/N\] *$'; then
    "${pane[@]}" send-keys Y
  fi
  sleep 0.1
done
shown=$(screen)
"${pane[@]}" kill-server
grep -q '^steps ended: 0$' <<<"$shown" || fail "README.txt's steps ($line) did not end well:"$'\n'"$shown"
[ "$(grep -c '^Success!' <<<"$shown")" -eq "$runs" ] ||
  fail "not every step of README.txt said Success!:"$'\n'"$shown"
cmp "$readme_folder/report.866" "$source_dir/samples/report.866" ||
  fail "README.txt's steps ($line), each question answered Y, changed the shipped sample"
echo "check-zip: passed: the unpacked fenwold.exe and marrish.exe converted the sample under wine, and README.txt's steps left the sample as it is"
