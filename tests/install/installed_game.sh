#!/bin/bash
# Installs the game into a fresh prefix and checks it as a desktop and a player would find it: the
# files in their places, the desktop entry and the AppStream metadata as their own tools judge
# them, one version everywhere, a manual page that describes the options --help lists, and the
# installed executable playing the headless demo (and opening its window, where one is built)
# from a folder outside the source and build trees, with a home of its own.
#
#   installed_game.sh BUILD_DIR SOURCE_DIR VERSION APP_ID WINDOW(0|1) WORK_DIR
set -u
build=$1 source=$2 version=$3 id=$4 window=$5 work=$6
failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}

# The width and height a PNG's header gives, as "W H".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

rm -rf "$work"
mkdir -p "$work/run" "$work/home"
prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

exe=$prefix/bin/citydrive
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
man=$prefix/share/man/man6/citydrive.6
icons=$prefix/share/icons/hicolor
for f in "$desktop" "$metainfo" "$man" "$icons/scalable/apps/$id.svg" "$prefix/share/doc/citydrive/citydrive.toml"; do
    [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$exe" ] || fail "not installed: bin/citydrive"
for size in 16 22 24 32 48 64 128 256 512; do
    png=$icons/${size}x${size}/apps/$id.png
    if [ ! -f "$png" ]; then
        fail "not installed: ${png#"$prefix"/}"
    elif [ "$(png_size "$png")" != "$size $size" ]; then
        fail "${png#"$prefix"/} is $(png_size "$png"), not ${size}x$size"
    fi
done
# A run path into the build tree would let the installed game lean on it.
if readelf -d "$exe" | grep -Eq 'RPATH|RUNPATH'; then
    fail "bin/citydrive keeps a run path: $(readelf -d "$exe" | grep -E 'RPATH|RUNPATH')"
fi

# ---- the desktop entry and the metadata, by their tools -------------------------------------------
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
fi
grep -qx 'Categories=.*Game;.*' "$desktop" || fail "the desktop entry is not in the Game category"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
grep -qx 'Exec=citydrive' "$desktop" || fail "the desktop entry does not start citydrive"
if ! out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
    fail "appstreamcli validate: $out"
fi
# The tree as a software centre reads it: the metadata with the desktop entry it launches.
if ! out=$(appstreamcli validate-tree --no-net --pedantic "$prefix" 2>&1) || grep -q '^  [IWE]: ' <<<"$out"; then
    fail "appstreamcli validate-tree: $out"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $id.desktop"
grep -q '<content_rating type="oars-1.1">' "$metainfo" || fail "the metadata has no content rating"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" ||
    fail "the metadata's release is not $version with a date"
shots=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" | sed 's#</image>##; s#.*/##')
[ -n "$shots" ] || fail "the metadata has no screenshots"
for shot in $shots; do
    [ -f "$source/docs/$shot" ] || fail "the screenshot $shot is not a picture of docs/"
done

# ---- one version ------------------------------------------------------------------------------------
got=$("$exe" --version 2>&1)
[ "$got" = "citydrive $version" ] || fail "--version printed '$got', not 'citydrive $version'"
grep -q "^\.TH CITYDRIVE 6 .*\"citydrive $version\"" "$man" || fail "the manual page is not of version $version"

# ---- the manual page against --help -----------------------------------------------------------------
if ! out=$(groff -man -ww -z "$man" 2>&1) || [ -n "$out" ]; then
    fail "groff finds fault with the manual page: $out"
fi
help_options=$("$exe" --help | sed -n '/^Options:/,/^$/p' | grep -oE -- '--[a-z][a-z-]*' | sort -u)
man_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man" | grep -E '^\.(B|BI|BR) ' |
    grep -oE -- '\\-\\-[a-z][a-z\\-]*' | sed 's/\\//g' | sort -u)
[ -n "$help_options" ] || fail "--help lists no options"
for o in $help_options; do
    grep -qx -- "$o" <<<"$man_options" || fail "the manual page's OPTIONS do not describe $o"
done
for o in $man_options; do
    grep -qx -- "$o" <<<"$help_options" || fail "the manual page describes $o, which --help does not list"
done
for section in FILES ENVIRONMENT; do
    grep -q "^\.SH $section" "$man" || fail "the manual page has no $section section"
done
# Every environment variable the game's sources read is one the ENVIRONMENT section tells of.
environment_section=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$man" | grep -E '^\.(B|BR) ')
read_variables=$(grep -rhoE 'getenv\("[A-Z_]+"\)' --include='*.cpp' --include='*.h' \
    --exclude-dir='build*' --exclude-dir=tests --exclude-dir=bench --exclude-dir=fuzz "$source" |
    sed 's/getenv("//; s/")//' | sort -u)
[ -n "$read_variables" ] || fail "found no environment variable that the sources read"
for v in $read_variables; do
    grep -qw -- "$v" <<<"$environment_section" || fail "the manual page's ENVIRONMENT does not tell of $v, which the game reads"
done

# ---- the installed game plays, outside the trees, with a home of its own -----------------------------
cd "$work/run" || exit 1
runenv=(env -i "HOME=$work/home" "PATH=/usr/bin:/bin")
if ! "${runenv[@]}" "$exe" --headless >demo.out 2>demo.err; then
    fail "the headless demo from bin/citydrive failed:"
    tail -20 demo.err
fi
grep -qx 'demo finished: every check held' demo.out || fail "the demo did not say that every check held"
data=$work/home/.local/share/citydrive
[ -f "$data/demo/prefs.sqlite" ] || fail "the demo kept no preferences in the home's data folder"
# Every file a run leaves in the data folder is one the manual page's FILES tells of.
files_section=$(sed -n '/^\.SH FILES/,/^\.SH /p' "$man" | tr -d '\\')
for f in $(find "$data" -mindepth 1 -printf '%P\n'); do
    name=$(basename "$f")
    [ -d "$data/$f" ] && name=$name/
    grep -qF -- "$name" <<<"$files_section" || fail "the manual page's FILES do not tell of $name, which the demo left"
done

if [ "$window" = 1 ]; then
    # The window's sound goes nowhere: a test plays none on the machine it runs on. In a sanitizer
    # build, the X and GL libraries keep allocations past the run that LeakSanitizer cannot name
    # (as the picture test says); the headless demo above is still checked for leaks.
    if ! "${runenv[@]}" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -n $((100 + $$ % 20000)) -s '-screen 0 1280x720x24' "$exe" --frames 30 \
        --screenshot "$work/run/window.png" --data-dir "$work/window-data" >window.out 2>window.err; then
        fail "the window from bin/citydrive failed:"
        tail -20 window.err
    elif [ "$(png_size "$work/run/window.png")" != "1280 720" ]; then
        fail "the window's picture is $(png_size "$work/run/window.png"), not 1280x720"
    fi
fi

if [ "$failed" -eq 0 ]; then
    echo "the installed game: every check held"
    rm -rf "$work"
fi
[ "$failed" -eq 0 ]
