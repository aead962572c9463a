#ifndef IO_HOST_PROCESS_H_
#define IO_HOST_PROCESS_H_

// Services of the host for the run as a whole.
namespace io::host {

// From now on a write to a pipe or socket that nothing reads fails with an error, which the file
// layer reports, instead of ending the process. Called at the start of a run.
void MakeBrokenPipeAnError();

}  // namespace io::host

#endif  // IO_HOST_PROCESS_H_
