// Path tests and edits, bounded path joins, the page of the kept listing
// that the browser shows, and the paths typed in a prompt.
#pragma once

#include <string>
#include <vector>

#include "files/dirlisting.h"

// Every path buffer of the browser holds a path of up to this many bytes
// with its terminator.
constexpr int pathCapacity = 4096;

// One page of entry names; an empty string is an empty slot. addFiles grows
// it by 100 slots whenever a page uses its last slot.
using NameArray = std::vector<std::string>;

// True when the path can be reached (access with F_OK succeeds).
bool fileExists(const char *path);
// True for a regular file (links followed) and for a path that cannot be reached.
bool isFile(const char *path);
// True for a directory (links followed).
bool isDirectory(const char *path);
// Appends "/" to a path that does not end with one, in a buffer of capacity
// bytes. False, leaving the path unchanged, when there is no room for it.
bool addSlash(char *path, int capacity);
// A directory path (ending in "/") that cannot be reached is cut back to its
// nearest existing ancestor directory, "/" at worst. True when it was cut;
// false, leaving it unchanged, for a reachable path or one not ending in "/".
bool cutToExistingDirectory(char *path);
// Cuts a path back to the directory one level up, ending in "/".
void removeDirFromPath(char *path);
// Cuts a file's path back to the directory it lies in, its "/" kept; a path
// with no "/" (never an absolute one) becomes "/", the one directory left.
void cutToFileDirectory(char *path);

// The names the kept listing shows, as findFileCount counts a directory.
int findFileCount(const DirListing &listing);
// addFiles over the kept listing as shown: the skip is raw, "." and ".."
// counted where the stream gave them, in directory order with every name;
// else the names shown before the page.
void addFiles(const DirListing &listing, NameArray &fileList, int skip, int limit);
// A name array of 100 empty slots, as the browser starts with.
NameArray newNameArray();

// Copies head followed by tail into out (capacity bytes with terminator).
// Returns false, leaving out unchanged, when the result would not fit.
bool joinPath(char *out, int capacity, const char *head, const char *tail);
// Resolves "." and ".." segments of an absolute path in place, lexically;
// repeated slashes are kept.
void resolveDots(char *path);
// The names of a directory that begin with a prefix, for a completion.
struct NameCompletion {
    std::string common;       // the longest start all of them share, the prefix included
    int matches = 0;          // how many there are
    bool isDirectory = false; // the one match is a directory, links followed
};
// Looks in the directory dir (ending in "/") for the names that begin with
// prefix; those that begin with "." only when the prefix does too.
NameCompletion completeName(const char *dir, const char *prefix);
// Forms the absolute path of what was typed in a prompt: one that begins
// with "/" as it stands, "~" or one that begins with "~/" under home, any
// other under dir (a directory path ending in "/"); "." and ".." resolved.
// False when home is needed and unset or relative, or it does not fit.
bool formTypedPath(char *out, int capacity, const char *typed, const char *dir, const char *home);
// Forms the absolute start path from the command-line argument (nullptr for
// none) and the working directory (nullptr when it could not be read), with
// "." and ".." segments resolved. Returns false when it cannot be formed in
// capacity bytes or needs a working directory that is missing.
bool formStartPath(char *out, int capacity, const char *arg, const char *cwd);
