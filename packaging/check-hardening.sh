#!/usr/bin/env bash
# Checks that each given program is built hardened as Debian's packages are
# (cmake/hardening.cmake): position-independent, with the stack protector, RELRO and immediate
# binding, as hardening-check (devscripts) reads them from the program, and on x86-64 compiled
# for control-flow protection (objdump, binutils).
#
#   packaging/check-hardening.sh PROGRAM...
#
# Two of hardening-check's tests are left out. Fortified calls: it wants at least one checked
# call, and the programs have none left to check (packaging/lintian-overrides says why).
# Control-flow protection: it reads the mark that the linker sets only when every object linked
# in has it, and Debian 12's C start files (crt1.o, crti.o, crtn.o) have not, so no program
# linked here has the mark whatever its own code was built with. Of an ARM64 program it reads
# stack clash protection as "unknown": it looks for the probes as x86 instructions only.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM..." >&2
  exit 2
fi
hardening-check --nofortify --nocfprotection "$@"
# The code is compiled for control-flow protection all the same (the README says why it is not
# in effect): on x86-64 the functions' entries carry endbr64.
for program in "$@"; do
  if objdump -f "$program" | grep -q 'architecture: i386:x86-64'; then
    count=$(objdump -d "$program" | grep -c 'endbr64' || true)
    if [ "$count" -eq 0 ]; then
      echo "$program has no endbr64: it is not compiled with -fcf-protection" >&2
      exit 1
    fi
    echo "$program: $count endbr64 (compiled with -fcf-protection)"
  fi
done
