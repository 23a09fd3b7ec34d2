#!/usr/bin/env bash
# `cmake --install` into a fresh prefix, used as a user uses ~/.local: the desktop finds the
# project type and the program for it, and the installed program exports with no display,
# finding its data and modules from where it is installed, none from the build tree.
#   install_check.sh BUILD_DIR
set -uo pipefail
build=$1
id=org.quintavel.Quintavel
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
for tool in update-mime-database update-desktop-database xdg-mime gio desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh test)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

for file in bin/quintavel lib/quintavel/quintavel-fxhost lib/quintavel/modules/quintavel-ffmpeg.so \
            lib/quintavel/modules/quintavel-fluidsynth.so lib/quintavel/modules/quintavel-pdfview.so \
            share/quintavel/QuintavelQuickStart.pdf share/applications/$id.desktop \
            share/metainfo/$id.metainfo.xml share/mime/packages/quintavel.xml \
            share/icons/hicolor/scalable/apps/quintavel.svg share/man/man1/quintavel.1.gz \
            share/doc/quintavel/copyright; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/quintavel.png
  file "$png" | grep -q "PNG image data, $size x $size" || fail "no ${size}x${size} icon: $(file "$png")"
done
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the installed entry does not validate"

# The prefix's share as the user's data folder, as for ~/.local; GLib's lookups as a desktop's.
export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$work/config
export XDG_CURRENT_DESKTOP=GNOME HOME=$work/home
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
update-mime-database "$prefix/share/mime" || fail "update-mime-database refuses the type"
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database refuses the entry"
cp "$prefix/share/quintavel/QuintavelDemo/QuintavelDemo13.qvy" "$work/song.qvy"
cp "$work/song.qvy" "$work/no-extension"
printf '\xef\xbb\xbf' | cat - "$work/song.qvy" >"$work/with-bom"
for file in song.qvy no-extension with-bom; do
  type=$(xdg-mime query filetype "$work/$file")
  [ "$type" = application/x-quintavel-project ] || fail "xdg-mime takes $file for \"$type\""
done
default=$(xdg-mime query default application/x-quintavel-project)
[ "$default" = "$id.desktop" ] || fail "xdg-mime opens projects with \"$default\""

# The installed program, no display and no sound server, with nothing of the build's around it.
run() {
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QUINTAVEL_MODULE_DIR -u QUINTAVEL_FXHOST \
     PULSE_SERVER=unix:"$work/none" "$prefix/bin/quintavel" "$@")
}
run --export-midi song.mid song.qvy || fail "the installed program's --export-midi fails"
[ "$(head -c 4 "$work/song.mid" 2>/dev/null)" = MThd ] || fail "the installed program wrote no MIDI file"
# The sound comes from the synthesiser's module and the SoundFont: not silence.
run --export-audio song.wav song.qvy 2>"$work/audio.err" || fail "the installed --export-audio fails: $(cat "$work/audio.err")"
python3 - "$work/song.wav" <<'PY' || fail "the installed program's sound file is silent or missing"
import sys, wave, array
with wave.open(sys.argv[1]) as w:
    samples = array.array("h", w.readframes(w.getnframes()))
sys.exit(0 if samples and max(abs(s) for s in samples) > 1000 else 1)
PY
run --version | grep -q '^Quintavel ' || fail "the installed program's --version"
exit $failed
