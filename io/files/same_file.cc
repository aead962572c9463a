#include "io/files/same_file.h"

namespace io::files {

bool SameFile(const host::FileInfo& one, const host::FileInfo& other) {
  if (one.type != other.type || one.identity.file != other.identity.file) return false;
  if (one.identity.volume == other.identity.volume || !one.identity.volume_known ||
      !other.identity.volume_known) {
    return true;
  }
  return one.type == host::FileType::kRegular && one.modified != 0 && one.length == other.length &&
         one.modified == other.modified && one.changed == other.changed;
}

bool ClashesWithOpenFile(const host::FileInfo& info, FileMode mode,
                         std::span<const std::unique_ptr<OpenRecord>> open_files) {
  if (info.type == host::FileType::kCharacterDevice) return false;
  const host::OpenResult console_output = host::ProbeStandardOutput();
  if (console_output.ok && SameFile(console_output.info, info)) {
    return true;
  }
  for (const std::unique_ptr<OpenRecord>& record : open_files) {
    if (record == nullptr || record->target != Target::kHostFile) continue;
    if (!SameFile(record->opened, info)) continue;
    if (mode == FileMode::kOutput || record->mode == FileMode::kOutput) return true;
  }
  return false;
}

}  // namespace io::files
