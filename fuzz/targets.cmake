# Each fuzz target and the library it tests, for the fuzz build (CMakeLists.txt) and for the
# replay of the corpora in the ordinary build (replay.cmake), each of which defines fuzz_target.
fuzz_target(byte_lookup_fuzz recoding)
fuzz_target(command_tail_fuzz common)
fuzz_target(file_names_fuzz io)
fuzz_target(file_reading_fuzz io)
fuzz_target(file_writing_fuzz io)
fuzz_target(key_decoder_fuzz io_host_posix)
fuzz_target(upper_case_fuzz io)
