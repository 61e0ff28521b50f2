// Ctrl-L in the listing: "Go to:" asks for a path (absolute, under the
// directory shown, or under the home directory with "~/"), lists that
// directory, or the directory of a file with the file highlighted; Tab
// completes the path's last part and asks again.

#include "browser/goto.h"

#include <curses.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/keptlisting.h"
#include "browser/listing.h"
#include "files/paths.h"
#include "terminal/notice.h"
#include "terminal/prompt.h"

namespace {

// Completes the last part of the field's path as far as the names that
// begin with it agree, with "/" after a directory; the bell when none or
// several fit.
void completeField(const Browser &b, PromptField &field) {
    std::string typed(field.text.get(), static_cast<size_t>(field.length));
    if (typed == "~") {
        fillField(field, "~/");
        return;
    }
    const size_t slash = typed.rfind('/');
    const std::string head = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
    const std::string part = slash == std::string::npos ? typed : typed.substr(slash + 1);
    char dir[pathCapacity];
    if (!formTypedPath(dir, pathCapacity, head.empty() ? "./" : head.c_str(), b.currentPath,
                       std::getenv("HOME"))) {
        beep();
        return;
    }
    const NameCompletion c = completeName(dir, part.c_str());
    if (c.matches != 1)
        beep();
    if (c.matches == 0)
        return;
    std::string completed = head + c.common + (c.isDirectory ? "/" : "");
    if (completed.size() >= promptCapacity) {
        beep();
        return;
    }
    fillField(field, completed.c_str());
}

// Lists path, a directory or an entry's directory with the entry
// highlighted; false (a notice given) when it does not exist.
bool goToPath(Browser &b, char *path, const char *typed) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        showNoticef(NoticeKind::error, "%s does not exist", typed);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!addSlash(path, pathCapacity))
            return false;
        std::memcpy(b.currentPath, path, std::strlen(path) + 1);
        listFromTop(b);
        return true;
    }
    // A path that ends in "/" names a directory, so a file's ends in its name.
    char *last = std::strrchr(path, '/');
    const std::string name = last + 1;
    last[1] = '\0';
    std::memcpy(b.currentPath, path, std::strlen(path) + 1);
    listFromTop(b);
    highlightName(b, name);
    return true;
}

} // namespace

void goToPlace(Browser &b) {
    if (isFileMode(b))
        return;
    PromptField field;
    fillField(field, cancelMarker);
    for (;;) {
        const PromptEnd end = askOverScreenFor(b, BrowserPrompt::goTo, field);
        if (end == PromptEnd::completing) {
            completeField(b, field);
            continue;
        }
        if (end != PromptEnd::confirmed || field.length == 0)
            return;
        char path[pathCapacity];
        if (!formTypedPath(path, pathCapacity, field.text.get(), b.currentPath,
                           std::getenv("HOME"))) {
            showNoticef(NoticeKind::error, "%s does not exist", field.text.get());
            continue;
        }
        if (goToPath(b, path, field.text.get()))
            return;
    }
}
