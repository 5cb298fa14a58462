# Sourced by the real-window test and benchmark: start_xvfb FIRST LAST SIZE LOG starts
# Xvfb on the first free display number in FIRST..LAST, exports DISPLAY and sets
# xvfb_pid; it returns non-zero when no display could be started.
start_xvfb() {
    local first=$1 last=$2 size=$3 log=$4 n display=""
    for n in $(seq "$first" "$last"); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "no free X display number"; return 1; }
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >"$log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
    for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "Xvfb did not start"; cat "$log"; return 1
}
