#ifndef IO_FILES_SAME_FILE_H_
#define IO_FILES_SAME_FILE_H_

#include <memory>
#include <span>

#include "io/files.h"
#include "io/files/open_record.h"
#include "io/host/files_host.h"

// The same-file rule: an input may share its file with other inputs only, an output with
// nothing.
namespace io::files {

// Whether two files of the host that are not character devices are one: of one type, the same
// file on the same volume, or the same file index where a volume is not known. Or a disk file
// that a second volume shows again: an overlay's merged folder and a FUSE mirror give the file
// a device number of their own but keep its inode number, its length and its times to the
// nanosecond, which a file of another volume that only shares the number does not have too.
bool SameFile(const host::FileInfo& one, const host::FileInfo& other);

// Whether a file opened (or probed) as `info` for `mode` breaks the rule against the files of
// `open_files` (empty entries skipped) or the console's standard output, which is a file open
// for output too: console text written into the file that the run reads or writes would land
// among its bytes. Character devices are not files in this sense.
bool ClashesWithOpenFile(const host::FileInfo& info, FileMode mode,
                         std::span<const std::unique_ptr<OpenRecord>> open_files);

}  // namespace io::files

#endif  // IO_FILES_SAME_FILE_H_
