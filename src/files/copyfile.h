// The copy file behind Ctrl-P and Ctrl-V: a complete copy of one regular
// file kept in one fixed place, and the paste of it under a new name.
#pragma once

#include "files/fdhandle.h"
#include "files/paths.h"
#include "files/stagedfile.h"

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
    started,  // startCopy only: the job's blocks are ready to copy
    copied,   // the copy file holds exactly the source's bytes
    noSource, // the source is no regular file that can be opened
    noTemp,   // neither copy file can be used, or no new file can be made there
    failed,   // a read or write failed; the earlier copy, if any, stays
};

// The copy file that one complete Ctrl-P put in place. Its descriptor is
// held while the record lasts, and is what names the file: a device and
// inode name a file only while it exists, and a held file's inode cannot
// pass to another file.
struct CopyRecord {
    char path[pathCapacity] = {}; // where it was put
    FdHandle held;                // the file put there, open for reading; -1 before a complete copy
};

// Why one copy file's path could not take a copy.
struct CopyPathRefusal {
    char path[pathCapacity] = {}; // the path refused
    int error = 0;                // the failed call's errno; 0 where what stands there is why
    const char *what = nullptr;   // with error 0: what stands there, as a notice says it
};
// The reason a notice gives for a refused copy file's path.
const char *copyPathReason(const CopyPathRefusal &refusal);

// A Ctrl-P or Ctrl-V under way: its files, and its block copy, which the
// caller runs with copyNextBlock until done, looking up in between. Dropped
// before it is finished it leaves nothing: the new file is unnamed, or its
// temporary name goes with it.
struct CopyJob {
    FdHandle from;                // the file copied
    Target target;                // the directory and name the new file is for
    StagedFile staged;            // the new file, filled block by block
    BlockCopy blocks;             // the copy, and how far it has come
    char path[pathCapacity] = {}; // Ctrl-P: the copy file's path
    CopyPathRefusal refused[2];   // Ctrl-P's noTemp: each copy file's path tried, and why not
    int refusedCount = 0;         // how many of refused are filled
};

// Ctrl-P's first step: opens the regular file at source and stages a new
// private file in the copy file's directory (the shared copy file, else this
// user's own). started when job's blocks are ready to copy; on noTemp,
// job.refused tells each path tried and why it could not be used.
CopyOutcome startCopy(const char *source, CopyJob &job);
// Ctrl-P's last step, once job's blocks are all copied: renames the new file
// over the copy file and records it in copy. On anything but copied, copy
// and the copy file it names are left as they were.
CopyOutcome finishCopy(CopyJob &job, CopyRecord &copy);

// What a paste from the copy temp file did.
enum class PasteOutcome {
    started, // startPaste only: the job's blocks are ready to copy
    pasted,  // dest was created and holds the whole copy
    noCopy,  // the recorded copy is gone or no longer at its path; nothing written
    refused, // dest exists or cannot be created; nothing written
    failed,  // a read, write or close failed; nothing is left under any name
};
// Ctrl-V's first step: opens the file that copy holds, while its path still
// names that file (noCopy once it names another or none), and stages a new
// file beside dest, which must not exist. started when job's blocks are
// ready to copy.
PasteOutcome startPaste(const CopyRecord &copy, const char *dest, CopyJob &job);
// Ctrl-V's last step, once job's blocks are all copied: gives the new file
// its name, never over an existing one; holes are kept.
PasteOutcome finishPaste(CopyJob &job);
