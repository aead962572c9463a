// Prints both code tables as they stand after the first recoder call, one line each: the
// table's name and its 256 entries in hex, in index order. The comparison script builds the
// byte maps of its peers (tr, bytes.translate) from these lines, so that they do our job. A last
// line names the lookup kernel that the recoders run on this processor.
#include <cstdio>

#include "recoding/byte_lookup_kernels.h"
#include "recoding/code_tables.h"
#include "recoding/recode.h"

namespace {

void PrintTable(const char* name, const recoding::CodeTable& table) {
  std::printf("%s ", name);
  for (const std::uint8_t entry : table) std::printf("%02x", entry);
  std::printf("\n");
}

}  // namespace

int main() {
  recoding::RecodeToWin1251({});  // fills both tables
  PrintTable("Cp866ToWin1251", recoding::Cp866ToWin1251);
  PrintTable("Win1251ToCp866", recoding::Win1251ToCp866);
  const char* kernel = "";
  for (const recoding::LookupKernel& candidate : recoding::LookupKernels()) {
    if (candidate.supported()) kernel = candidate.name;  // the last supported one runs
  }
  std::printf("kernel %s\n", kernel);
  return 0;
}
