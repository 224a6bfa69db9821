#!/bin/bash
# Plays the game in the window (under xvfb-run) as a player would, by real key events sent
# through the X test extension (xdotool), with --record; then closes the window.
#   record_run.sh EXE DATA-DIR SCENE RECORDING STEPS...
# Each step is KEY:SECONDS (held that long, then let go), tap:KEY, or wait:SECONDS. The window's
# stdout (the dump printed at each save) and stderr go to RECORDING.out and RECORDING.err.
exe=$1 data=$2 scene=$3 rec=$4
shift 4
"$exe" --data-dir "$data" --scene "$scene" --record "$rec" >"$rec.out" 2>"$rec.err" &
pid=$!
win=
for _ in $(seq 600); do  # a minute: a loaded machine builds the city slowly
    win=$(xdotool search --pid $pid 2>"$rec.xdotool" | head -1)
    [ -n "$win" ] && break
    sleep 0.1
done
if [ -z "$win" ]; then
    echo "the window never opened on $DISPLAY: $(cat "$rec.xdotool")" >&2
    xdotool search --name . getwindowpid %@ >&2 2>&1
    kill -TERM $pid
    wait $pid
    exit 1
fi
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 1
for step in "$@"; do
    case $step in
        tap:*) xdotool key "${step#tap:}" ;;
        wait:*) sleep "${step#wait:}" ;;
        *:*)
            xdotool keydown "${step%%:*}"
            sleep "${step#*:}"
            xdotool keyup "${step%%:*}"
            ;;
    esac
done
sleep 0.3
# SDL turns SIGTERM into the window's close; the run then saves its recording and ends.
kill -TERM $pid
wait $pid
