#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks a free display itself and reports it
# (-displayfd), so tests started at the same moment never land on one server, as they can with
# xvfb-run -a, where the first to end takes the other's windows with it.
# Usage: with_xvfb.sh [-screen WxHxD] command args...
set -uo pipefail
screen=1920x1080x24
if [ "${1:-}" = "-screen" ]; then
  screen=$2
  shift 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/qvxvfb.XXXXXX")
cleanup() {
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
"$@"
