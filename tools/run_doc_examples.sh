#!/bin/bash
# Runs every example script of the docs, taken from the docs themselves, so an example cannot
# drift from the game: each fenced block whose info string is `script` is written to a file and
# played headless with a fresh data folder, and must exit 0.
#
#   run_doc_examples.sh CITYDRIVE DOCS_DIR WORK_DIR
set -u
exe=$1
docs=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
found=0
failed=0
for doc in "$docs"/*.md; do
    name=$(basename "$doc" .md)
    # Each block becomes NAME-LINE.txt, LINE being the line of its opening fence.
    awk -v out="$work/$name" '
        /^```script[[:space:]]*$/ { inside = 1; file = out "-" NR ".txt"; printf "" > file; next }
        inside && /^```/ { inside = 0; close(file); next }
        inside { print >> file }
    ' "$doc"
    # A script shown in a block not marked `script` would never run: one that names its script
    # file on its first line is refused.
    unmarked=$(awk '
        fenced && /^```/ { fenced = 0; next }
        !fenced && /^```/ { fenced = 1; bare = ($0 ~ /^```[[:space:]]*$/); first = 1; start = NR; next }
        fenced && first { first = 0; if (bare && $0 ~ /^# tests\/scripts\//) print start }
    ' "$doc")
    for line in $unmarked; do
        failed=$((failed + 1))
        echo "docs/$name.md:$line: an example script in a block not marked \`script\`"
    done
done
for script in "$work"/*.txt; do
    [ -e "$script" ] || continue
    found=$((found + 1))
    base=$(basename "$script" .txt)
    doc=${base%-*}
    line=${base##*-}
    if ! "$exe" --headless --script "$script" --data-dir "$work/data-$base" --fresh-data \
        >"$work/$base.out" 2>"$work/$base.err"; then
        failed=$((failed + 1))
        echo "docs/$doc.md:$line: the example script fails:"
        grep -v '^\[info\]' "$work/$base.err" | sed 's/^/  /'
    fi
done
echo "$found example scripts in the docs, $failed failing"
[ "$found" -gt 0 ] && [ "$failed" -eq 0 ]
