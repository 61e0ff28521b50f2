// The fuzz build's copy file: empty (no copy can be made) until a target
// names a path in a directory of its own.
#include "files/copyfile.h"

char fuzzCopyFile[pathCapacity] = "";
