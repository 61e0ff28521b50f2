#!/bin/sh
# The folders of src/ include one another one way only: files <- terminal
# <- viewer, editor <- browser <- main. Each include is written FOLDER/UNIT.h
# (never with ".."), and files/ never includes curses. Prints every include
# that breaks this and fails when there is one.
src=${1:-src}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
allowed() {
    case $1 in
    files) echo "files" ;;
    terminal) echo "files terminal" ;;
    viewer) echo "files terminal viewer" ;;
    editor) echo "files terminal editor" ;;
    browser) echo "files terminal viewer editor browser" ;;
    *) echo "files terminal viewer editor browser" ;;
    esac
}
for file in $(cd "$src" && find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
    case $file in
    */*) folder=${file%%/*} ;;
    *) folder=main ;;
    esac
    ok=$(allowed "$folder")
    grep -n '^[[:space:]]*#[[:space:]]*include' "$src/$file" | while IFS= read -r line; do
        target=$(printf '%s\n' "$line" | sed -n 's/.*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p')
        if [ -z "$target" ]; then
            if [ "$folder" = files ] && printf '%s\n' "$line" | grep -q '<n\{0,1\}curses'; then
                echo "$src/$file:$line: files/ never includes curses"
                echo x >>"$tmp"
            fi
            continue
        fi
        case $target in
        *..*) echo "$src/$file:$line: an include never runs through .."; echo x >>"$tmp"; continue ;;
        */*) ;;
        *) echo "$src/$file:$line: an include names its folder (FOLDER/UNIT.h)"; echo x >>"$tmp"; continue ;;
        esac
        to=${target%%/*}
        case " $ok " in
        *" $to "*) ;;
        *) echo "$src/$file:$line: $folder/ may not include $to/ (it runs up)"; echo x >>"$tmp" ;;
        esac
    done
done
if [ -s "$tmp" ]; then
    exit 1
fi
echo "includes run one way"
