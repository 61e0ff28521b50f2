// Staged files: a new file filled unnamed (or under a temporary name) in
// the directory it is meant for and put in place only when complete, the
// walk to that directory under the protected-links rule, and the block copy.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include "fdhandle.h"

// Bytes of one name in a directory, with its terminator.
constexpr int nameCapacity = NAME_MAX + 1;

// A directory held open and one name in it: where a file is saved or
// pasted. Working relative to the directory keeps every name short.
struct Target {
    FdHandle dir;                 // the directory (O_PATH)
    char name[nameCapacity] = {}; // the last name, no slash in it
};

// Whether the directory part of a path may pass through any link, or only
// through those the protected-links rule lets an open follow.
enum class LinkRule { any, guarded };

// Opens the directory part of path (relative ones taken from at) and keeps
// the last name. False for a path that ends in a slash or names no directory.
// Under LinkRule::guarded the links followed are counted in *hops, when given.
bool openParent(int at, const char *path, Target &out, LinkRule rule = LinkRule::any,
                int *hops = nullptr);

// Follows symbolic links from path to the name that is no link (it may not
// exist), every link on the way, in the directories too, under the
// protected-links rule: in a sticky world-writable directory a link is
// followed only when it belongs to the user or to the directory's owner.
// False when a link may not be followed, the chain is too long or a name
// does not fit.
bool resolveTarget(const char *path, Target &out);

// A new file being filled in a directory: unnamed where the file system
// allows it, else under a temporary name that goes with it.
struct StagedFile {
    FdHandle file;
    int dir = -1;                 // the directory it lives in
    char temp[nameCapacity] = {}; // its temporary name while named is set
    bool named = false;
    StagedFile() = default;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    ~StagedFile();
};

// Creates the staged file in dirFd with mode (less the mask). False with
// errno set by the failed create.
bool createStaged(StagedFile &staged, int dirFd, mode_t mode);

// Makes the staged file the one under name, replacing what is there.
// The file is closed, checked, on the way.
bool renameStagedOver(StagedFile &staged, const char *name);

// What placeStagedAsNew did.
enum class Placed {
    done,        // the file stands under the name
    nameTaken,   // another file has the name; nothing changed
    noHardLinks, // this file system makes no hard links: the name is free still
    failed,      // a link, close or rename failed
};

// Puts the staged file under name, never over an existing one.
Placed placeStagedAsNew(StagedFile &staged, const char *name);

// Copies everything from one descriptor, from its current offset to its
// end, into another, letting the kernel copy where it can. False on any
// failed read or write, a read that would block included.
bool copyFileData(int fromFd, int toFd);

// Copies a whole regular file into an empty one, keeping its holes: only
// the data regions are copied (found with SEEK_DATA and SEEK_HOLE), and the
// length is set at the end; a file that isReadToItsEnd is read to its end
// instead. False on any failed read, write or cut.
bool copySparseFile(int fromFd, int toFd);
