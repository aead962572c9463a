#!/usr/bin/env bash
# Checks the Debian package as a user meets it: installs it for real (dpkg -i), runs the
# installed fenwold and marrish from PATH on the installed sample and compares the bytes they
# write, checks that they are built hardened, finds both manual pages with `man -w` and checks
# what they show, removes the package (dpkg -r) and checks that nothing of it is left, and runs
# lintian, which must report no error and no tag of hardening.
#
#   packaging/check-deb.sh PACKAGE.deb BUILD_DIR
#
# fenwold's output must be samples/report.1251, the reference made without the programs;
# marrish's, converting that back, must be what the marrish built in BUILD_DIR writes.
#
# Needs root, dpkg, lintian, man, hardening-check (devscripts), groff and iconv. Run without
# root, or with one of them missing, it fails and says what to install.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE.deb BUILD_DIR" >&2
  exit 2
fi
deb=$(realpath "$1")
build_dir=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/..")

check="check-deb"
# shellcheck source=packaging/check_common.sh
. "$source_dir/packaging/check_common.sh"

[ "$(id -u)" -eq 0 ] || fail "installing a package needs root: run the check as root"
require_tools dpkg=dpkg dpkg-deb=dpkg dpkg-query=dpkg lintian=lintian man=man-db cmp=diffutils \
  hardening-check=devscripts objdump=binutils groff=groff-base iconv=libc-bin file=file tar=tar

package=$(dpkg-deb --field "$deb" Package)
architecture=$(dpkg-deb --field "$deb" Architecture)
doc_dir=/usr/share/doc/$package
set_runner "$architecture"

# Without dpkg-shlibdeps CPack still makes the package, but with no dependencies at all. A
# cross build's must name the target's own packages (libc6, as the target's system calls it),
# never the cross compiler's (libc6-arm64-cross) or one qualified by an architecture.
depends=$(dpkg-deb --field "$deb" Depends)
[[ "$depends" == *libc6* ]] || fail "the package's dependencies ('$depends') do not name libc6"
[[ "$depends" != *-cross* && "$depends" != *:* ]] ||
  fail "the package's dependencies ('$depends') name the build machine's cross packages"
# The programs are of the package's architecture.
for program in fenwold marrish; do
  machine=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/bin/$program" | file -b -)
  case "$architecture" in
    amd64) [[ "$machine" == *x86-64* ]] ;;
    arm64) [[ "$machine" == *"ARM aarch64"* ]] ;;
    *) true ;;
  esac || fail "/usr/bin/$program is '$machine', not a program of $architecture"
done

# A package already installed, or programs put in /usr/bin by hand, would be replaced and then
# removed by this check: leave them alone and say so.
if [ "$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null)" = installed ]; then
  fail "$package is installed already; remove it first (dpkg -r $package)"
fi
for program in fenwold marrish; do
  [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program exists already and would be overwritten"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-deb.XXXXXX")
installed_by_us=
cleanup() {
  if [ -n "$installed_by_us" ]; then
    dpkg -r "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "check-deb: installing $deb"
dpkg -i "$deb"
installed_by_us=yes
dpkg -L "$package" >"$scratch/files"

# The programs, from PATH as a user types them (through the emulator, on another architecture).
hash -r
for program in fenwold marrish; do
  found=$(command -v "$program") || fail "$program is not on PATH after the install"
  [ "$found" = "/usr/bin/$program" ] || fail "$program on PATH is $found, not /usr/bin/$program"
done

cmp "$doc_dir/examples/report.866" "$source_dir/samples/report.866" ||
  fail "the installed sample differs from samples/report.866"
for file in README.md promises.md copyright changelog.gz; do
  [ -f "$doc_dir/$file" ] || fail "$doc_dir/$file is not installed"
done
check_no_windows_text "$doc_dir"
# The licence, by Debian's name and with its text.
grep -qx 'License: Expat' "$doc_dir/copyright" || fail "$doc_dir/copyright does not name the Expat licence"
grep -qF 'Permission is hereby granted, free of charge' "$doc_dir/copyright" ||
  fail "$doc_dir/copyright lacks the licence's text"

if ((${#runner[@]})); then
  # The emulator takes a program's path, not a name to look up.
  convert_sample "$scratch" "$doc_dir/examples/report.866" /usr/bin/fenwold /usr/bin/marrish
else
  convert_sample "$scratch" "$doc_dir/examples/report.866" fenwold marrish
fi
bash "$source_dir/packaging/check-hardening.sh" /usr/bin/fenwold /usr/bin/marrish ||
  fail "the installed programs are not built hardened"

for program in fenwold marrish; do
  page=$(man -w "$program") || fail "man -w $program finds no page"
  [ "$page" = "/usr/share/man/man1/$program.1.gz" ] || fail "man -w $program gives $page"
done
echo "check-deb: man -w finds both pages"
bash "$source_dir/packaging/check-manual-pages.sh" /usr/bin/fenwold \
  "$(man -w fenwold)" "$(man -w marrish)" ||
  fail "the installed manual pages differ from what the programs write"

dpkg -r "$package"
installed_by_us=
# dpkg forgets a removed package that has no configuration files; "config-files" would mean
# that some were left.
if status=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null); then
  [ "$status" = not-installed ] || fail "after dpkg -r the package's status is '$status'"
fi
hash -r
for program in fenwold marrish; do
  [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is still there after dpkg -r"
  ! command -v "$program" >/dev/null || fail "$program is still on PATH after dpkg -r"
done
# What the package listed may stay only as a folder that other packages share.
while IFS= read -r path; do
  [ -e "$path" ] || continue
  if [ ! -d "$path" ] || ! dpkg-query --search "$path" >/dev/null 2>&1; then
    fail "$path is left behind after dpkg -r"
  fi
done <"$scratch/files"
echo "check-deb: dpkg -r removed the package and left nothing behind"

# The tags of hardening are mostly information (-I shows them); none may come.
lintian_status=0
lintian -I --fail-on error "$deb" | tee "$scratch/lintian" || lintian_status=$?
[ "$lintian_status" -eq 0 ] || fail "lintian reported an error (status $lintian_status)"
! grep -q ' hardening-' "$scratch/lintian" || fail "lintian reported a tag of hardening"
echo "check-deb: passed"
