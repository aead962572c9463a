#!/usr/bin/env bash
# Checks a Windows installer as a user meets it, under the wine of its architecture in a new
# prefix: a silent install puts the files under Program Files, appends the bin folder to the
# system PATH (every entry before it kept, in order) and lists the package among the installed
# programs; a new cmd.exe finds fenwold and marrish through PATH and they convert the sample; a
# later version installs over it in place (one entry in the list, the folder on PATH once, a
# folder another program appended after it kept); a silent uninstall leaves no file, no PATH
# entry and no entry in the list, and takes exactly its own folder off PATH.
#
#   packaging/check-msi.sh WINDOWS_BUILD_DIR POSIX_BUILD_DIR
#
# WINDOWS_BUILD_DIR holds the installer (`cmake --build WINDOWS_BUILD_DIR --target msi`); the
# later version is made here from the same build. With WINDOWS32_BUILD_DIR, the 32-bit build
# with its installer, beside a 64-bit WINDOWS_BUILD_DIR, the two are then installed side by
# side on the 64-bit Windows: each in its own Program Files folder, listed on its own, its own
# bin folder on PATH; each upgraded with the other left as it is; both uninstalled. fenwold's output must be samples/report.1251,
# marrish's, converting that back, what marrish of POSIX_BUILD_DIR writes.
#
# Needs wine (Debian: wine64 for -win64, wine32:i386 for -win32), wixl and msibuild (Debian:
# wixl, msitools), objdump and cmake. With one of them missing it fails and says what to
# install.
set -euo pipefail

if [ $# -ne 2 ] && [ $# -ne 3 ]; then
  echo "usage: $0 WINDOWS_BUILD_DIR POSIX_BUILD_DIR [WINDOWS32_BUILD_DIR]" >&2
  exit 2
fi
windows_build=$(realpath "$1")
build_dir=$(realpath "$2")
windows32_build=${3:+$(realpath "$3")}
source_dir=$(realpath "$(dirname "$0")/..")
check=check-msi
. "$source_dir/packaging/wine-checks.sh"

require_tools cmake=cmake cmp=diffutils objdump=binutils wixl=wixl msibuild=msitools
msis=("$windows_build"/*.msi)
[ ${#msis[@]} -eq 1 ] && [ -f "${msis[0]}" ] || fail "not one installer in $windows_build"
msi=${msis[0]}
name=$(basename "$msi" .msi)  # korvida-recoders-VERSION-winNN
version=${name#korvida-recoders-}
version=${version%-win*}
case $name in
  *-win64) arch=x64 bits=64 ;;
  *-win32) arch=x86 bits=32 ;;
  *) fail "$name is named neither -win32 nor -win64" ;;
esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-msi.XXXXXX")
use_wine_for "$msi" "$scratch"
cleanup() {
  end_wine
  rm -rf "$scratch"
}
trap cleanup EXIT

# make_later BUILD ARCH OUT: a later version of the build's package, a higher product version.
later_version=$version.1
make_later() {
  cmake -DBUILD_DIR="$1" -DWXS="$1/packaging/installer.wxs" -DARCH="$2" \
    -DVERSION="$later_version" -DMSI="$3" -P "$source_dir/packaging/make-msi.cmake" >/dev/null
}
later=$scratch/later-$name.msi
make_later "$windows_build" "$arch" "$later"

start_wine

environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
display_name="Korvida Recoders (fenwold, marrish) $bits-bit"
folder='C:\Program Files\Korvida Recoders'
unix_folder="$WINEPREFIX/drive_c/Program Files/Korvida Recoders"

system_path() {
  "$wine" reg query "$environment" /v PATH </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^    PATH    REG_EXPAND_SZ    //p'
}
set_system_path() {
  "$wine" reg add "$environment" /v PATH /t REG_EXPAND_SZ /d "$1" /f </dev/null >/dev/null 2>&1 ||
    fail "reg add PATH failed"
}
# The entries of the package (or of the one named DISPLAY_NAME) in the list of installed
# programs, its 64-bit and its 32-bit view: "DisplayName|DisplayVersion".
listed() {
  local key
  for key in "$uninstall" "${uninstall/Software/Software\\Wow6432Node}"; do
    "$wine" reg query "$key" /s </dev/null 2>/dev/null
  done | tr -d '\r' |
    awk -v name="${1:-$display_name}" '
      /^HKEY_/ { if (found) print found "|" version; found = ""; version = "" }
      $1 == "DisplayName" { sub(/^ +DisplayName +REG_SZ +/, ""); if ($0 == name) found = $0 }
      $1 == "DisplayVersion" { sub(/^ +DisplayVersion +REG_SZ +/, ""); version = $0 }
      END { if (found) print found "|" version }'
}
msiexec() {
  local status=0
  "$wine" msiexec "$@" /qn </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "msiexec $* ended with status $status"
}
# Runs a command line in a new cmd.exe in DIR and checks that it said Success!.
in_cmd() {
  local dir=$1 line=$2
  local status=0
  (cd "$dir" && "$wine" cmd /c "$line" </dev/null >cmd.out 2>cmd.err) || status=$?
  [ "$status" -eq 0 ] || fail "cmd /c $line ended with status $status: $(cat "$dir/cmd.out" "$dir/cmd.err")"
  grep -q 'Success!' "$dir/cmd.out" || fail "cmd /c $line did not say Success!: $(cat "$dir/cmd.out")"
  rm "$dir/cmd.out" "$dir/cmd.err"
}

# The PATH as a user's may be: the system's folders, and one whose name begins with the name
# of the folder the install adds.
[ -n "$(system_path)" ] || fail "no system PATH in the new prefix"
path_before="$(system_path);$folder\\bin-old"
set_system_path "$path_before"

msiexec /i "$msi"
expected_files=$'LICENSE.txt\nNOTICES.txt\nREADME.txt\nbin/fenwold.exe\nbin/marrish.exe\nfenwold.txt\nmarrish.txt\nreport.866'
[ -d "$unix_folder" ] || fail "nothing installed in $folder"
files=$(cd "$unix_folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "$folder holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
cmp "$unix_folder/report.866" "$source_dir/samples/report.866" || fail "the installed sample differs"
expect_system_imports "$unix_folder/bin/fenwold.exe" "$unix_folder/bin/marrish.exe"
[ "$(system_path)" = "$path_before;$folder\\bin" ] ||
  fail "PATH after the install is $(system_path), not the PATH before with $folder\\bin appended"
[ "$(listed)" = "$display_name|$version" ] || fail "installed programs list: $(listed)"

# A new cmd.exe, in a folder of the user's, finds both programs through PATH.
mkdir "$scratch/work" "$scratch/posix"
cp "$source_dir/samples/report.866" "$scratch/work/"
in_cmd "$scratch/work" "fenwold report.866 report.1251"
cmp "$scratch/work/report.1251" "$source_dir/samples/report.1251" ||
  fail "fenwold through PATH wrote other bytes than samples/report.1251"
in_cmd "$scratch/work" "marrish report.1251 back.866"
cp "$source_dir/samples/report.1251" "$scratch/posix/"
(cd "$scratch/posix" && "$build_dir/marrish/marrish" report.1251 back.866 </dev/null >/dev/null) ||
  fail "the POSIX marrish failed"
cmp "$scratch/work/back.866" "$scratch/posix/back.866" ||
  fail "marrish through PATH wrote other bytes than the POSIX marrish"

# Another program appends its folder after ours; the later version replaces this one in place.
other='C:\Other Tools'
set_system_path "$(system_path);$other"
msiexec /i "$later"
[ "$(listed)" = "$display_name|$later_version" ] || fail "after the upgrade the list holds: $(listed)"
[ "$(system_path)" = "$path_before;$folder\\bin;$other" ] ||
  fail "PATH after the upgrade is $(system_path)"
[ -f "$unix_folder/bin/fenwold.exe" ] || fail "the upgrade left no fenwold.exe"

rm "$scratch/work/report.1251"
in_cmd "$scratch/work" "fenwold report.866 report.1251"

msiexec /x "$later"
[ ! -e "$unix_folder" ] || fail "the uninstall left $(cd "$unix_folder" && find .)"
[ -z "$(listed)" ] || fail "the uninstall left in the list: $(listed)"
[ "$(system_path)" = "$path_before;$other" ] ||
  fail "PATH after the uninstall is $(system_path), not $path_before;$other"

if [ -z "$windows32_build" ]; then
  echo "check-msi: passed: $name installed, ran from PATH in a new cmd.exe, upgraded in place and uninstalled without a trace"
  exit 0
fi

# The 32-bit package beside the 64-bit one on the 64-bit Windows.
[ "$arch" = x64 ] || fail "WINDOWS32_BUILD_DIR given, but $name is not the 64-bit package"
msis32=("$windows32_build"/*-win32.msi)
msi32=${msis32[0]}
[ ${#msis32[@]} -eq 1 ] || fail "not one 32-bit installer in $windows32_build"
[ -f "$msi32" ] || fail "no 32-bit installer in $windows32_build"
[ "$(basename "$msi32" .msi)" = "${name%-win64}-win32" ] || fail "$msi32 is not of version $version"
later32=$scratch/later-$(basename "$msi32")
make_later "$windows32_build" x86 "$later32"
display_name32="Korvida Recoders (fenwold, marrish) 32-bit"
folder32='C:\Program Files (x86)\Korvida Recoders'
unix_folder32="$WINEPREFIX/drive_c/Program Files (x86)/Korvida Recoders"

# both_installed VERSION64 VERSION32: each package listed at its version, its files in its
# folder (programs of its architecture), both bin folders on PATH, the 64-bit one's first.
both_installed() {
  [ "$(listed)" = "$display_name|$1" ] || fail "64-bit package listed as: $(listed) (not $1)"
  [ "$(listed "$display_name32")" = "$display_name32|$2" ] ||
    fail "32-bit package listed as: $(listed "$display_name32") (not $2)"
  local dir files
  for dir in "$unix_folder" "$unix_folder32"; do
    files=$(cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort) || true
    [ "$files" = "$expected_files" ] || fail "$dir holds"$'\n'"$files"
  done
  for exe in fenwold marrish; do
    objdump -f "$unix_folder/bin/$exe.exe" | grep -q 'file format pei-x86-64' ||
      fail "$folder\\bin\\$exe.exe is no 64-bit program"
    objdump -f "$unix_folder32/bin/$exe.exe" | grep -q 'file format pei-i386' ||
      fail "$folder32\\bin\\$exe.exe is no 32-bit program"
  done
  [ "$(system_path)" = "$path_before;$folder\bin;$folder32\bin$path_after" ] ||
    fail "PATH with both installed is $(system_path)"
}
# Each installed fenwold converts the sample in a new cmd.exe, its bin folder put first on
# PATH there.
both_convert() {
  local dir
  for dir in "$folder" "$folder32"; do
    rm -f "$scratch/work/report.1251"
    in_cmd "$scratch/work" "set PATH=$dir\\bin;%PATH%&& fenwold report.866 report.1251"
    cmp "$scratch/work/report.1251" "$source_dir/samples/report.1251" ||
      fail "$dir\\bin\\fenwold wrote other bytes than samples/report.1251"
  done
}

set_system_path "$path_before"
path_after=
msiexec /i "$msi"
msiexec /i "$msi32"
both_installed "$version" "$version"
both_convert
# Another program's folder after both, as above (wine's Windows Installer leaves an empty entry
# where it takes the last one off).
set_system_path "$(system_path);$other"
path_after=";$other"
msiexec /i "$later"
both_installed "$later_version" "$version"
msiexec /i "$later32"
both_installed "$later_version" "$later_version"
both_convert
msiexec /x "$later"
[ -z "$(listed)" ] || fail "the 64-bit uninstall left in the list: $(listed)"
[ "$(listed "$display_name32")" = "$display_name32|$later_version" ] ||
  fail "the 64-bit uninstall took the 32-bit package: $(listed "$display_name32")"
[ "$(system_path)" = "$path_before;$folder32\bin;$other" ] ||
  fail "PATH after the 64-bit uninstall is $(system_path)"
msiexec /x "$later32"
[ ! -e "$unix_folder" ] || fail "the uninstalls left $folder"
[ ! -e "$unix_folder32" ] || fail "the uninstalls left $folder32"
[ -z "$(listed "$display_name32")" ] || fail "the uninstalls left in the list: $(listed "$display_name32")"
[ "$(system_path)" = "$path_before;$other" ] ||
  fail "PATH after both uninstalls is $(system_path)"
echo "check-msi: passed: $name installed, ran from PATH in a new cmd.exe, upgraded in place and uninstalled without a trace; $(basename "$msi32" .msi) installed beside it, each upgraded and uninstalled with the other left as it was"
