#!/usr/bin/env bash
# The desktop's files as their own validators read them, and the program's command line as a
# user meets it: --version and --help, a wrong command line, no display.
#   desktop_files.sh PROGRAM DESKTOP_SOURCE DESKTOP_BUILD VERSION
set -uo pipefail
program=$(realpath "$1") source=$2 built=$3 version=$4
id=org.quintavel.Quintavel
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
for tool in desktop-file-validate appstreamcli man groff; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh test)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

out=$(desktop-file-validate "$source/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
grep -qx 'Exec=quintavel %f' "$source/$id.desktop" || fail "the desktop entry does not start quintavel with the file"
grep -qx 'MimeType=application/x-quintavel-project;' "$source/$id.desktop" || fail "the desktop entry names no project type"
out=$(appstreamcli validate --no-net "$built/$id.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
grep -q "<release version=\"$version\"" "$built/$id.metainfo.xml" || fail "the metainfo's release is not $version"

# The manual page: no warning from man or groff.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$built/quintavel.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"
warnings=$(groff -ww -man -z "$built/quintavel.1" 2>&1)
[ -z "$warnings" ] || fail "groff -ww warns: $warnings"
page=$(MANWIDTH=200 man -l "$built/quintavel.1" 2>/dev/null | sed 's/.\x08//g')

# The program with no display: what needs none works, what does not says so.
run() {  # run EXPECTED_STATUS ARGS...: stdout in $work/out, stderr in $work/err
  local expected=$1
  shift
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" PULSE_SERVER=unix:"$work/none" "$program" "$@") >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" = "$expected" ] || fail "quintavel $* exits $status, not $expected: $(cat "$work/err")"
}
one_line() {  # one_line WHAT WORD: stderr is one line that names WORD, stdout is empty
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$1 does not say it in one line: $(cat "$work/err")"
  grep -qF -- "$2" "$work/err" || fail "$1 does not name $2: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$1 writes to stdout: $(cat "$work/out")"
}

for flag in --version -v; do
  run 0 "$flag"
  [ "$(cat "$work/out")" = "Quintavel $version" ] || fail "$flag prints \"$(cat "$work/out")\""
done
run 0 --help
help=$(cat "$work/out")
options=$(sed -n '/^Options:/,/^$/p' "$work/out" | grep -oE -- '--[a-z][a-z-]+' | sort -u)
[ -n "$options" ] || fail "--help lists no options: $help"
for option in $options; do
  grep -qF -- "$option" <<<"$page" || fail "the manual page does not name $option"
done
for mode in --export-midi --export-karaoke --export-audio; do
  grep -qE -- "^ +quintavel $mode " <<<"$help" || fail "--help has no usage line of $mode"
done

run 2 --no-such-option
one_line "an unknown option" "--no-such-option"
run 2 --export-midi out.mid
one_line "a missing project" "usage: quintavel --export-midi"
run 2 song.qvy --rate
one_line "a missing value" "--rate"
[ ! -e "$work/out.mid" ] || fail "a wrong command line wrote a file"
run 1
one_line "no display" "display"
grep -qF -- "--export-midi" "$work/err" || fail "no display does not name the export modes: $(cat "$work/err")"
run 1 "$work/song.qvy"
one_line "no display with a project" "display"
# A display named that does not answer: said in one line too, not Qt's abort.
run 1 -display :4097
one_line "a display that does not answer" ":4097"
grep -qF -- "--export-midi" "$work/err" || fail "a display that does not answer does not name the export modes: $(cat "$work/err")"

exit $failed
