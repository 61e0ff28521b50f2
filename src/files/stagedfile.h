// Staged files: a new file filled unnamed (or under a temporary name) in
// the directory it is meant for and put in place only when complete, the
// walk to that directory under the protected-links rule, and the block copy.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <memory>

#include "files/fdhandle.h"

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

// A copy from one file into another, made a bounded block at a time so
// that whoever runs it can look up in between (to show how far it has come,
// or to stop it: dropping it part-way is all a stop takes).
struct BlockCopy {
    int fromFd = -1;               // the source, open for reading
    int toFd = -1;                 // the new file, open for writing
    bool keepsHoles = false;       // by data regions at their offsets, the length set at the end
    bool byKernel = true;          // the kernel copies for us, until it says it cannot
    bool isKernelCopying = false;  // the kernel has copied part of this region (or stream)
    off_t at = 0;                  // with holes kept: the next byte to copy or look at
    off_t regionEnd = -1;          // with holes kept: the end of the data region open, or -1
    long long done = 0;            // bytes copied, holes passed included
    long long total = 0;           // the source's size; 0 when unknown or not to be trusted
    std::unique_ptr<char[]> block; // the block read and written, once that is needed
    size_t stepLimit = 0;          // the most bytes one step moves; 0: a whole block
};

// What one step of a block copy did.
enum class CopyStep {
    more,   // a block was copied (or the way to copy chosen): more to come
    done,   // the new file holds all the source had
    failed, // a read, write or look-up failed, or the file work was asked to stop
};

// Sets copy up to copy a whole regular file into an empty one, keeping its
// holes (only the data regions, found with SEEK_DATA and SEEK_HOLE, are
// copied, and the length is set at the end); a file that isReadToItsEnd is
// read to its end instead, its size taken as unknown. False when the
// source cannot be looked at.
bool startBlockCopy(BlockCopy &copy, int fromFd, int toFd);

// Copies the next block: at most 16 MiB by the kernel where it can, else
// 1 MiB by read and write. An interrupted call is retried under the retry
// rule; once the file work is asked to stop, it fails before any call.
CopyStep copyNextBlock(BlockCopy &copy);
