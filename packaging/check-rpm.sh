#!/usr/bin/env bash
# Checks the RPM as a packager and a user meet it: rpmlint must report no error, the package
# must hold exactly the expected files (the documents marked as such, the copyright as the
# licence) and need the C library, and the programs unpacked from it (rpm2cpio | cpio) must
# convert the sample, be built hardened, and their manual pages must show the marks the
# programs write.
#
#   packaging/check-rpm.sh PACKAGE.rpm BUILD_DIR
#
# fenwold's output must be samples/report.1251, the reference made without the programs;
# marrish's, converting that back, must be what the marrish built in BUILD_DIR writes.
#
# Needs rpm, rpmlint, rpm2cpio, cpio, hardening-check (devscripts), groff and iconv. With one of
# them missing it fails and says what to install.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE.rpm BUILD_DIR" >&2
  exit 2
fi
rpm_file=$(realpath "$1")
build_dir=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/..")

check="check-rpm"
# shellcheck source=packaging/check_common.sh
. "$source_dir/packaging/check_common.sh"

require_tools rpm=rpm rpmlint=rpmlint rpm2cpio=rpm2cpio cpio=cpio hardening-check=devscripts \
  objdump=binutils groff=groff-base iconv=libc-bin cmp=diffutils

package=$(rpm -qp --queryformat '%{NAME}' "$rpm_file")
license=$(rpm -qp --queryformat '%{LICENSE}' "$rpm_file")
[ "$license" = MIT ] || fail "the package's licence is '$license', not MIT"
architecture=$(rpm -qp --queryformat '%{ARCH}' "$rpm_file")
doc_dir=/usr/share/doc/$package
set_runner "$architecture"

rpmlint_status=0
rpmlint -c "$source_dir/packaging/rpmlint.toml" "$rpm_file" || rpmlint_status=$?
[ "$rpmlint_status" -eq 0 ] || fail "rpmlint reported an error (status $rpmlint_status)"

# The files, without the links by build ID that rpmbuild adds for the debuggers.
expected="/usr/bin/fenwold
/usr/bin/marrish
$doc_dir
$doc_dir/README.md
$doc_dir/changelog.gz
$doc_dir/copyright
$doc_dir/examples
$doc_dir/examples/report.866
$doc_dir/promises.md
/usr/share/man/man1/fenwold.1.gz
/usr/share/man/man1/marrish.1.gz"
files=$(rpm -qlp "$rpm_file" | grep -v '^/usr/lib/\.build-id')
[ "$files" = "$expected" ] || fail "the package holds other files than expected:
$(diff <(echo "$expected") <(echo "$files") || true)"
documents=$(rpm -qdp "$rpm_file")
for file in README.md promises.md changelog.gz examples/report.866; do
  grep -qx "$doc_dir/$file" <<<"$documents" || fail "$doc_dir/$file is not marked as a document"
done
[ "$(rpm -qLp "$rpm_file")" = "$doc_dir/copyright" ] || fail "the copyright is not the licence"
requires=$(rpm -qRp "$rpm_file")
grep -q '^libc\.so\.6()' <<<"$requires" || fail "the package does not need libc.so.6: $requires"
# A 64-bit ARM program needs the ARM64 dynamic loader, which rpm names for itself.
if [ "$architecture" = aarch64 ]; then
  grep -q '^ld-linux-aarch64\.so\.1()(64bit)' <<<"$requires" ||
    fail "the aarch64 package does not need ld-linux-aarch64.so.1: $requires"
fi
echo "check-rpm: the package holds the expected files and needs the C library"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-rpm.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/root" "$scratch/run"
(cd "$scratch/root" && rpm2cpio "$rpm_file" | cpio -idm --quiet)
root=$scratch/root
check_no_windows_text "$root$doc_dir"
# The links by build ID that rpmbuild adds: one to each program, and nothing else there.
build_ids=$(cd "$root" && find usr/lib/.build-id -mindepth 2 | LC_ALL=C sort)
[ "$(wc -l <<<"$build_ids")" -eq 2 ] || fail "usr/lib/.build-id holds other than two links: $build_ids"
targets=$(while IFS= read -r link; do
  [ -L "$root/$link" ] || fail "$link is not a link"
  realpath -m --relative-to="$root" "$root/$link"
done <<<"$build_ids" | LC_ALL=C sort)
[ "$targets" = $'usr/bin/fenwold\nusr/bin/marrish' ] ||
  fail "the build-ID links lead to other files than the programs: $targets"

convert_sample "$scratch/run" "$root$doc_dir/examples/report.866" "$root/usr/bin/fenwold" \
  "$root/usr/bin/marrish"

bash "$source_dir/packaging/check-hardening.sh" "$root/usr/bin/fenwold" "$root/usr/bin/marrish" ||
  fail "the packaged programs are not built hardened"
bash "$source_dir/packaging/check-manual-pages.sh" "$root/usr/bin/fenwold" \
  "$root/usr/share/man/man1/fenwold.1.gz" "$root/usr/share/man/man1/marrish.1.gz" ||
  fail "the packaged manual pages differ from what the programs write"
echo "check-rpm: passed"
