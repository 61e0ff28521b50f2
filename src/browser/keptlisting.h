// The browser's kept listing of the directory shown: read again only when
// the directory changed or a key asks for it, a long read watched, the page
// loaded from it with what each name named, and the keys that choose what
// the listing shows (hidden names, order, details).
#pragma once

#include <string_view>

#include "browser/state.h"

// Holds the listing of currentPath, read again when it no longer holds or
// when readAgain; a long read shows its progress on row 3, and Esc stops a
// sorted one, which falls back to directory order. Sets fileCount.
void holdListing(Browser &b, bool readAgain);
// Reads currentPath afresh for its first page: in directory order only
// until the page and one name more are read, the rest left for the first
// key that needs it (holdListing reads it); in a sorted order all of it.
void holdListingHead(Browser &b);
// addFiles from the listing as it is, taking what each name of the page names.
void fillPage(Browser &b, int skip, int limit);
// addFiles from the kept listing (read again first when it no longer
// holds), taking what each name of the page names.
void loadListingPage(Browser &b, int skip, int limit);
// True while the highlighted name still names the entry the page showed;
// otherwise says "NAME changed since it was listed" and reads the listing again.
bool isHighlightAsListed(Browser &b);
// The listing read again, the highlight kept on its name where it is still
// listed, else the page at its place and the highlight on its row (or the
// last name above it).
void reloadKeepingPlace(Browser &b);
// Shows the page that holds name on the frame's rows with the highlight on
// it, the listing read again first; false, nothing moved, when it is not listed.
bool highlightName(Browser &b, std::string_view name);
// ".": hides or shows the names that begin with ".".
void toggleHidden(Browser &b);
// "s": the next order: directory, name, time, size.
void stepOrder(Browser &b);
// "i": shows or hides the size and time columns.
void toggleDetails(Browser &b);
