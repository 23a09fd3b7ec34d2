#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), checks it with lintian, installs it with
# apt-get as a user would (dependencies from Debian's archive), runs the installed program and
# removes the package again, checking that nothing of it is left. Needs root (or sudo) for
# apt-get; minutes, not part of scripts/test.sh.
#   scripts/package-check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
for tool in lintian dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || bash scripts/install-deps.sh package
done
deb=$(bash scripts/package.sh "$@" | tail -n 1)
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "== lintian"
# The package is not uploaded to Debian's archive: it has no ITP bug for its changelog to close.
lintian --info --display-level ">=info" --suppress-tags initial-upload-closes-no-bugs "$deb" ||
  { echo "lintian found errors" >&2; exit 1; }

echo "== apt-get install"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "$(realpath "$deb")" >/dev/null
mapfile -t files < <(dpkg-query -L quintavel | while read -r f; do [ -d "$f" ] || echo "$f"; done)
echo "${#files[@]} files installed"
quintavel --version
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" \
  quintavel --export-audio "$work/demo.ogg" /usr/share/quintavel/QuintavelDemo/QuintavelDemo13.qvy
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM quintavel 2>/dev/null || status=$?
[ "$status" = 1 ] || { echo "without a display the program exits $status, not 1" >&2; exit 1; }
grep -q application/x-quintavel-project /usr/share/mime/globs2 || { echo "the MIME database lacks the type" >&2; exit 1; }
grep -q org.quintavel.Quintavel.desktop /usr/share/applications/mimeinfo.cache ||
  { echo "the desktop database lacks the entry" >&2; exit 1; }

echo "== apt-get remove"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove -y quintavel >/dev/null
left=0
for f in "${files[@]}"; do
  [ ! -e "$f" ] || { echo "left after removal: $f" >&2; left=1; }
done
[ -z "$(dpkg-query -W -f='${Status}' quintavel 2>/dev/null | grep -v not-installed)" ] ||
  { echo "dpkg still knows the package: $(dpkg-query -W -f='${Status}' quintavel)" >&2; left=1; }
[ ! -d /usr/share/quintavel ] && [ ! -d /usr/lib/quintavel ] || { echo "the program's folders are left" >&2; left=1; }
if grep -q application/x-quintavel-project /usr/share/mime/globs2; then echo "the MIME type is left" >&2; left=1; fi
exit $left
