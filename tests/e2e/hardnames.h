// The names that the screen tests of names share: bytes that could move the
// cursor, reach the terminal as a control sequence or hide themselves, and
// what the listing and the path line show for each.
#pragma once

#include <string>
#include <vector>

namespace hardnames {

struct HardName {
    const char *what;
    std::string name;  // the entry's bytes
    std::string shown; // the cells the listing shows, as UTF-8
};

// One of each kind, short enough to fit the frame.
inline std::vector<HardName> shortNames() {
    return {
        {"newline", "nl\nx", "nl^Jx"},
        {"return", "cr\rx", "cr^Mx"},
        {"backspace", "bs\bx", "bs^Hx"},
        {"tab", "tab\tx", "tab^Ix"},
        {"title sequence", "t\x1b]0;x\a", "t^[]0;x^G"},
        {"clear sequence", "c\x1b[2J", "c^[[2J"},
        {"delete", "del\x7f", "del^?"},
        {"C1 control", "c1\xc2\x9b", "c1\\xC2\\x9B"},
        {"right-to-left override", "rlo\xe2\x80\xaex", "rlo\\xE2\\x80\\xAEx"},
        {"zero-width space", "zw\xe2\x80\x8bx", "zw\\xE2\\x80\\x8Bx"},
        {"Latin-1 byte", "lat\xe9n1.txt", "lat\\xE9n1.txt"},
        {"0xFF", "ff\xff", "ff\\xFF"},
        {"lone lead byte", "c3\xc3", "c3\\xC3"},
        {"truncated sequence", "cut\xe6\x97", "cut\\xE6\\x97"},
        {"composed accent", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"backslash", "back\\slash", "back\\\\slash"},
        {"variation selector", "vs\xef\xb8\x8f", "vs\\xEF\\xB8\\x8F"},
        {"grapheme joiner", "cgj\xcd\x8fx", "cgj\\xCD\\x8Fx"},
        {"Hangul filler", "hf\xe3\x85\xa4x", "hf\\xE3\\x85\\xA4x"},
        {"emoji presentation", "pic\xe2\x9d\xa4\xef\xb8\x8f", "pic\xe2\x9d\xa4\xef\xb8\x8f"},
    };
}

// Each kind's name repeated to about 200 bytes: wider than any frame.
inline std::vector<HardName> wideNames() {
    std::vector<HardName> wide;
    for (const HardName &h : shortNames()) {
        HardName w{h.what, "", ""};
        while (w.name.size() + h.name.size() <= 200) {
            w.name += h.name;
            w.shown += h.shown;
        }
        wide.push_back(w);
    }
    return wide;
}

// The short names followed by the wide ones: every hard name once of each width.
inline std::vector<HardName> allNames() {
    std::vector<HardName> names = shortNames();
    for (const HardName &w : wideNames())
        names.push_back(w);
    return names;
}

// What a case's trace says of a name: its kind, and whether it is the wide one.
inline std::string traceOf(const HardName &h) {
    return h.what + std::string(h.name.size() > 100 ? " (wide)" : "");
}

} // namespace hardnames
