# shellcheck shell=bash disable=SC2154  # check and source_dir come from the script
# What the Windows packages' checks (check-zip.sh, check-msi.sh) share, sourced by them after
# they set `check` to their own name and `source_dir`: how a check fails (from
# check_common.sh), the wine of a package's architecture in a prefix of its own, and the
# libraries the programs import.
# shellcheck source=packaging/check_common.sh
. "$source_dir/packaging/check_common.sh"

# use_wine_for PACKAGE SCRATCH: sets `wine` to the loader of the package's architecture (its
# name ends in -win32 or -win64) and WINEPREFIX to a prefix under SCRATCH as that architecture's
# Windows has it (a 32-bit Windows for -win32), and fails when that wine is missing.
use_wine_for() {
  wineserver=/usr/lib/wine/wineserver
  case $1 in
    *-win64.*)
      wine=/usr/lib/wine/wine64
      wine_package=wine64
      ;;
    *-win32.*)
      wine=/usr/lib/wine/wine
      wine_package=wine32:i386
      export WINEARCH=win32
      ;;
    *) fail "$1 is named neither -win32 nor -win64" ;;
  esac
  for program in "$wine" "$wineserver"; do
    [ -x "$program" ] || missing "$program" "$wine_package"
  done
  export WINEPREFIX=$2/wine WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=
  # No debugger on a crash, so that its exit status is always a failure; no .NET or web engine.
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=;mshtml="
}

# start_wine: a new prefix, then a persistent wineserver and wine's services started with no
# pipe of ours, so that later runs are quick and no service holds our output open.
start_wine() {
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver" -w </dev/null >/dev/null 2>&1
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >/dev/null 2>&1
}
end_wine() {
  if [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  fi
}

# expect_system_imports EXE...: each imports only KERNEL32.dll and msvcrt.dll, which every
# Windows has.
expect_system_imports() {
  local exe dlls
  for exe in "$@"; do
    dlls=$(objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
    [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "$(basename "$exe") imports $dlls"
  done
}
