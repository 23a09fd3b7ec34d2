#!/usr/bin/env bash
# Runs a command with a small window manager (Openbox) on the current X display, so windows are
# framed, placed and maximised into the desktop's work area as on a user's desktop.
# Usage: with_window_manager.sh command args...
set -uo pipefail
ready=$(mktemp -u "${TMPDIR:-/tmp}/qvwm.XXXXXX")
cleanup() {
  [ -n "${wmpid:-}" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
  rm -f "$ready"
}
trap cleanup EXIT
if ! command -v openbox >/dev/null; then
  echo "openbox is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
# Openbox runs its start-up command once it manages the screen.
openbox --sm-disable --startup "sh -c 'echo up > $ready'" >/dev/null 2>&1 &
wmpid=$!
source "$(dirname "$0")/wait_for_output.sh"
if ! wait_for_output "$ready" "$wmpid"; then
  echo "openbox did not start" >&2
  exit 1
fi
"$@"
