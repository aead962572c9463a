# The project's one warning list, for the programs' build and for the fuzz targets' own build.
set(korvida_warnings -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wold-style-cast -Wnon-virtual-dtor -Wcast-align -Wnull-dereference)
