// Keys as the editor's screen tests press them: a special key (with its
// modifier), or bytes sent as they are; the keys both suites use, and the
// press of a run of them, each settled.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

struct Press {
    VTermKey key = VTERM_KEY_NONE;
    std::string text;
    VTermModifier mod = VTERM_MOD_NONE;
};

inline const Press down{VTERM_KEY_DOWN, ""};
inline const Press up{VTERM_KEY_UP, ""};
inline const Press left{VTERM_KEY_LEFT, ""};
inline const Press right{VTERM_KEY_RIGHT, ""};
inline const Press enter{VTERM_KEY_ENTER, ""};
inline const Press backspace{VTERM_KEY_BACKSPACE, ""};
inline const Press del{VTERM_KEY_DEL, ""};

// Bytes typed as they are.
inline Press typed(const std::string &text) {
    return Press{VTERM_KEY_NONE, text};
}

// Presses the keys in turn, settling after each.
inline void pressAll(Terminal &t, const std::vector<Press> &keys) {
    for (const Press &p : keys) {
        if (p.key != VTERM_KEY_NONE)
            t.press(p.key, p.mod);
        else
            t.sendRaw(p.text);
    }
}

} // namespace e2e
