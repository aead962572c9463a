# shellcheck shell=bash disable=SC2154  # check, source_dir and build_dir come from the script
# What the package checks share, sourced by check-deb.sh and check-rpm.sh after they set
# `check` to their name, `source_dir` and `build_dir`.

# Ends the check with status 1 when something it needs is missing, naming the Debian packages
# that give it: a check that could not run has checked nothing, so it never passes.
missing() {
  echo "$check: FAILED: $1 is missing: install the Debian package(s) $2 (apt-get install $2)" >&2
  exit 1
}
# require_tools TOOL=PACKAGE...: missing() for the tools that are not on PATH, all named at once.
require_tools() {
  local pair tools=() packages=()
  for pair in "$@"; do
    if ! command -v "${pair%%=*}" >/dev/null; then
      tools+=("${pair%%=*}")
      [[ " ${packages[*]} " == *" ${pair#*=} "* ]] || packages+=("${pair#*=}")
    fi
  done
  if ((${#tools[@]})); then
    missing "${tools[*]}" "${packages[*]}"
  fi
}
fail() {
  echo "$check: FAILED: $*" >&2
  exit 1
}

# Sets `runner` to what starts a packaged program of ARCHITECTURE (dpkg's name or rpm's) here:
# nothing on a machine of that architecture; on another, ARM64 programs start under user-mode
# emulation (qemu-aarch64) with the system's ARM64 C library (Debian: libc6:arm64, after dpkg
# --add-architecture arm64), the one the package depends on. PROGRAM_RUNNER (its words) goes
# to check-manual-pages.sh, which runs fenwold too.
set_runner() {
  local architecture=$1
  runner=()
  case "$architecture" in
    "$(dpkg --print-architecture 2>/dev/null)" | "$(uname -m)") ;;
    arm64 | aarch64)
      command -v qemu-aarch64 >/dev/null || missing qemu-aarch64 qemu-user
      [ -e /lib/ld-linux-aarch64.so.1 ] ||
        missing "the ARM64 C library" "libc6:arm64 (after dpkg --add-architecture arm64)"
      runner=(qemu-aarch64)
      echo "$check: the $architecture programs run under qemu-aarch64"
      ;;
    *) fail "no way to run programs of $architecture here" ;;
  esac
  export PROGRAM_RUNNER="${runner[*]}"
}

# Runs PROGRAM IN OUT in DIR the way a user does (through `runner`, when set) and checks the
# run's end.
convert() {
  local dir=$1 program=$2 in=$3 out=$4
  local status=0
  (cd "$dir" && ${runner[@]+"${runner[@]}"} "$program" "$in" "$out" </dev/null \
    >"$out.stdout" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$program $in $out ended with status $status: $(cat "$dir/$out.stdout")"
  grep -q 'Success!' "$dir/$out.stdout" || fail "$program $in $out did not say Success!"
}

# Converts SAMPLE (the packaged copy of samples/report.866) in DIR with the packaged FENWOLD
# and back with the packaged MARRISH. fenwold's output must be samples/report.1251, the
# reference made without the programs; marrish's must be what the marrish built in
# $build_dir writes from it.
convert_sample() {
  local dir=$1 sample=$2 fenwold=$3 marrish=$4
  cp "$sample" "$dir/report.866"
  convert "$dir" "$fenwold" report.866 report.1251
  convert "$dir" "$marrish" report.1251 report.back.866
  local packaged_runner=(${runner[@]+"${runner[@]}"})
  runner=()  # the built marrish is this machine's
  convert "$dir" "$build_dir/marrish/marrish" report.1251 expected.back.866
  runner=(${packaged_runner[@]+"${packaged_runner[@]}"})
  cmp "$dir/report.1251" "$source_dir/samples/report.1251" ||
    fail "the packaged fenwold wrote other bytes than samples/report.1251"
  cmp "$dir/report.back.866" "$dir/expected.back.866" ||
    fail "the packaged marrish wrote other bytes than the built one"
  echo "$check: the packaged fenwold and marrish converted the sample"
}

# Fails when a document under DOC_DIR that a POSIX package installs speaks of the Windows
# programs: their help is in the Windows packages only.
check_no_windows_text() {
  local doc_dir=$1 file
  for file in README.md promises.md; do
    if grep -nE 'Windows|\bwine\b|\.exe\b|cmd\.exe' "$doc_dir/$file"; then
      fail "$doc_dir/$file holds text of the Windows programs (above)"
    fi
  done
}
