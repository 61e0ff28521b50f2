// The editor's file work: the load of a file's start, the safe save that
// keeps the file's identity, and the recovery file for text that would be
// lost.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

#include "files/fdhandle.h"
#include "files/paths.h"

// What reading the start of a file found.
struct LoadResult {
    int length = 0;      // bytes placed in the buffer
    bool opened = false; // a regular file was opened and read
    bool whole = false;  // the file ended within the bytes read
    FileId file;         // the regular file found there, even where it could not be opened
    struct stat seen {}; // what stat showed of that file, when file is known
    int error = 0;       // why a regular file found there could not be read whole, 0 for none
};

// Reads up to capacity bytes of the regular file at path (links followed)
// into buffer, never blocking; anything else reads as nothing. A regular
// file that cannot be opened is still named in file, not whole.
LoadResult readFileStart(const char *path, char *buffer, int capacity);
// The reading part of readFileStart on an open descriptor: a read error or
// a read that would block ends it, not whole. A final newline just past
// capacity, after a last byte that is no newline, still counts as whole:
// it is the one the editor's save adds back.
LoadResult readOpenFileStart(int fd, char *buffer, int capacity);

// Why saveFileSafely saved nothing, or failed.
enum class SaveRefusal {
    none,      // it saved
    system,    // a call failed: error holds its errno
    linkRule,  // a symbolic link on the way may not be followed
    directory, // a directory stands at the name
    special,   // a FIFO, socket or block device stands at the name
    keptFile,  // the name is the file that forbidden protects
};
struct SaveFailure {
    SaveRefusal refusal = SaveRefusal::none;
    int error = 0;   // for system: the errno
    mode_t type = 0; // for special: the file type bits
};

// Makes head followed by tail the whole contents of the file at path,
// following symbolic links only where the kernel's protected-link rule
// would (in a sticky world-writable directory, links of the user or of the
// directory's owner). A regular file or a new name is replaced by a flushed
// new file (unnamed until just before) renamed over it, keeping mode, owner
// and group; where that cannot keep the file's identity (directory not
// writable, several links, owner or group not settable) it is rewritten in
// place; a character device is written in place. Refuses FIFOs, sockets, directories, block
// devices, the file named by forbidden and a file that cannot be opened for
// writing. Before a regular file is rewritten in place the new text is kept,
// flushed, in a recovery file (named as writeRecoveryFile names it), which
// goes again once the file holds the text or the save is refused before
// any write; it stays when the rewrite fails part-way, and where no place
// takes it the rewrite goes ahead unguarded. Returns true only when every
// write, flush and close succeeded; on false no temp file is left and,
// except on the in-place route, the old file is as it was. why, when given,
// says why it saved nothing or failed.
bool saveFileSafely(const char *path, std::string_view head, std::string_view tail,
                    const FileId &forbidden, SaveFailure *why = nullptr);

// Where writeRecoveryFile kept the text, or why each place took none.
struct RecoveryPlace {
    char path[pathCapacity + 16] =
        {}; // the recovery file made (the path and ".save.999"); empty when none was
    char besideWhy[128] = {}; // why the file's own directory took none; empty when it did
    char homeWhy[128] = {};   // why the home directory took none; empty when not tried
};

// Keeps text that would be lost in a new file beside path, named path plus
// ".save" (".save.1", ".save.2" and on when the name is taken), created
// exclusively with mode 0600 less the umask. Where that directory takes no
// new file, path names no file, or the way to the directory passes a link
// that the protected-links rule would not follow, the file is dirpad.save
// in the home directory, named the same way. False when neither place took it, HOME
// being unset counting as a place that does not. where, when given, says
// where the text went or why it went nowhere.
bool writeRecoveryFile(const char *path, std::string_view text, RecoveryPlace *where = nullptr);
