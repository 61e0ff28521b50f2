// The trash that desktop file managers share (version 1.0 of its common
// layout): the home trash, or one at the top directory of the entry's
// mount, each with files/ and info/; an entry moved in as it is, with an
// info file saying where it was and when, and put back again. Every act is
// relative to the directory's descriptor; the caller tells the user.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "files/entryid.h"
#include "files/entryops.h"
#include "files/fdhandle.h"
#include "files/paths.h"

// The longest entry name a directory takes, without its terminator.
constexpr size_t entryNameMax = 255;

// Where a trash could be had for an entry, and what stands in the way.
enum class TrashPlace {
    found,    // a trash on the entry's file system, open in TrashSpot
    noTrash,  // the file system is writable, but no trash can be had on it
    readOnly, // the file system is mounted read-only
};

// The trash an entry goes to.
struct TrashSpot {
    FdHandle dir;                  // the trash directory, holding files/ and info/
    bool isHome = false;           // the home trash: Path= absolute
    std::vector<std::string> made; // directories findTrash made, in the order made
    // The top directory of the mount, for a trash there; "" for the home trash.
    char topdir[pathCapacity] = {};
};

// What a trash move came to.
enum class TrashOutcome {
    trashed, // moved into the trash, its info written
    changed, // the name no longer names the entry that was seen
    failed,  // the system refused; the info file is gone again; the error says why
};

// A trash move, kept so that it can be undone.
struct TrashedEntry {
    FdHandle fromDir;                      // the directory it was moved out of
    FdHandle trashDir;                     // the trash it went to
    char name[entryNameMax + 1] = {};      // its name in fromDir
    char trashName[entryNameMax + 1] = {}; // its name under files/ (info/ adds ".trashinfo")
    bool held = false;                     // a move is held that can be undone
};

// Finds (making what is missing, mode 0700) the trash for the entry name in
// the directory dirfd: the home trash ($XDG_DATA_HOME/Trash, or
// ~/.local/share/Trash) when it lies on the directory's file system, else
// $topdir/.Trash/UID where $topdir/.Trash is a sticky directory, not a link,
// else $topdir/.Trash-UID when it is the user's own directory, not a link.
TrashPlace findTrash(int dirfd, TrashSpot &spot);
// Takes away, where still empty, the directories findTrash made, for a
// trash that was not used after all.
void removeMadeDirs(TrashSpot &spot);
// Moves name from dirfd into the trash found, after writing its info file
// exclusively under the first free of NAME, NAME.2, NAME.3 ...; dirPath is
// the directory's path, used for Path= where the system cannot tell it. On
// success *moved holds what restoreTrashed needs.
TrashOutcome trashEntry(int dirfd, const char *dirPath, const char *name, const EntryId &seen,
                        const TrashSpot &spot, TrashedEntry *moved, int *error);
// Puts a trashed entry back under its name when that is still free, and
// removes its info file; the move is no longer held once it is done.
EntryOutcome restoreTrashed(TrashedEntry &moved, int *error);

// The trash name of try n (1 for the first) for name: name itself, then
// name.2, name.3 ...; name cut first (never inside a UTF-8 sequence) where
// its info file's name would pass entryNameMax. False when out (capacity
// bytes) cannot hold it.
bool formTrashName(const char *name, int n, char *out, size_t capacity);
// Percent-encodes a path for Path=: letters, digits, "-", ".", "_", "~" and
// "/" stay; every other byte becomes %XX (upper-case hex). False when out
// (capacity bytes) cannot hold it.
bool encodeTrashPath(const char *path, char *out, size_t capacity);
