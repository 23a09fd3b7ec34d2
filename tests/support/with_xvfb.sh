#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks a free display itself and reports it
# (-displayfd), so tests started at the same moment never land on one server, as they can with
# xvfb-run -a, where the first to end takes the other's windows with it.
# With -wm, an openbox of its own manages the server's windows, as a desktop's would.
# Usage: with_xvfb.sh [-screen WxHxD] [-wm] command args...
set -uo pipefail
screen=1920x1080x24
if [ "${1:-}" = "-screen" ]; then
  screen=$2
  shift 2
fi
wm=0
if [ "${1:-}" = "-wm" ]; then
  wm=1
  shift
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/qvxvfb.XXXXXX")
cleanup() {
  [ -n "${wmpid:-}" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/log" &
xpid=$!
source "$(dirname "$0")/wait_for_output.sh"
if ! wait_for_output "$work/display" "$xpid"; then
  echo "Xvfb did not start:" >&2
  cat "$work/log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
if [ "$wm" = 1 ]; then
  if command -v openbox >/dev/null; then
    HOME="$work" openbox --sm-disable >"$work/wm.log" 2>&1 &
    wmpid=$!
  else
    echo "openbox is not installed: running without a window manager" >&2
  fi
fi
"$@"
