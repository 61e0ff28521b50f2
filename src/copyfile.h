// The copy file behind Ctrl-P and Ctrl-V: a complete copy of one regular
// file kept in one fixed place, and the paste of it under a new name.
#pragma once

#include "fdhandle.h"
#include "paths.h"

// The one fixed file that holds a pending copy, shared by all instances
// whenever this user can use it. The fuzz build names its own, in a
// private directory it makes at start, so that its copies and pastes
// never touch the machine's.
#ifdef DIRPAD_FUZZ_COPY_FILE
extern char fuzzCopyFile[];
inline const char *const copyTempPath = fuzzCopyFile;
#else
inline constexpr const char *copyTempPath = "/tmp/morvaneTempFile";
#endif

// This user's own copy file, for when the shared one stands unusable
// (another owner, more links, no regular file): $XDG_RUNTIME_DIR/dirpad-copy
// where that directory is set, the user's and mode 0700, else
// /tmp/dirpad-copy-<uid>.
void perUserCopyPath(char *out, int capacity);

// What a copy into the copy temp file did.
enum class CopyOutcome {
    copied,   // the copy file holds exactly the source's bytes
    noSource, // the source is no regular file that can be opened
    noTemp,   // neither copy file can be used, or no new file can be made there
    failed,   // a read or write failed; the earlier copy, if any, stays
};

// The copy file that one complete Ctrl-P put in place. Its descriptor is
// held while the record lasts: a device and inode name a file only while it
// exists, and a held file's inode cannot pass to another file.
struct CopyRecord {
    char path[pathCapacity] = {}; // where it was put
    FileId file;                  // the file put there; unknown before a complete copy
    FdHandle held;                // that file, open for reading; -1 before a complete copy
};

// Ctrl-P's file work: copies the regular file at source into a new private
// file renamed over the copy file (the shared one, else this user's own)
// only once complete, and records it in copy. On anything but copied, copy
// and the copy file it names are left as they were.
CopyOutcome copyToTemp(const char *source, CopyRecord &copy);

// What a paste from the copy temp file did.
enum class PasteOutcome {
    pasted,  // dest was created and holds the whole copy
    noCopy,  // the recorded copy is gone or no longer at its path; nothing written
    refused, // dest exists or cannot be created; nothing written
    failed,  // a read, write or close failed; nothing is left under any name
};
// Ctrl-V's file work: fills a new file from the descriptor that copy holds,
// while its path still names that file (noCopy once it names another or
// none), and gives it the name dest only when complete, never over an
// existing name; holes are kept.
PasteOutcome pasteFromTemp(const CopyRecord &copy, const char *dest);
