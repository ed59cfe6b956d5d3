// Opening an input file is the one thing each platform does its own way.
#ifndef IDSCAN_OPEN_INPUT_H_
#define IDSCAN_OPEN_INPUT_H_

#include <stdio.h>

// Opens an existing file for raw byte reading. Returns null if it cannot be
// opened or is not something that can be read as a file, such as a
// directory. The path is UTF-8 on Windows and raw bytes elsewhere.
FILE *open_input(const char *path);

#endif  // IDSCAN_OPEN_INPUT_H_
