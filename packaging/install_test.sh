#!/usr/bin/env bash
# Installs the build into a scratch root and checks the layout, and that the installed program
# runs from there: it finds its library beside itself and starts and stops cleanly.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root/dest cmake --install "$build" --prefix /usr >/dev/null

lib=$root/dest/usr/lib/hangarbook
for f in "$lib/FSXHangarbook" "$lib/libsvt32.so" "$lib/Hangarbook_Manual_1_5.pdf" \
         "$root/dest/usr/bin/svt" "$root/dest/usr/share/applications/hangarbook.desktop" \
         "$root/dest/usr/share/icons/hicolor/scalable/apps/hangarbook.svg" \
         "$root/dest/usr/share/icons/hicolor/48x48/apps/hangarbook.png" \
         "$root/dest/usr/share/man/man1/svt.1"; do
  [ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ "$(readlink "$root/dest/usr/bin/FSXHangarbook")" = ../lib/hangarbook/FSXHangarbook ] || {
  echo "usr/bin/FSXHangarbook is not a link to the program"; exit 1; }
"$root/dest/usr/bin/svt" --help >/dev/null

# The scratch root is no system folder and is writable, so the log lands beside the program.
home=$root/home
mkdir -p "$home"
export HOME=$home QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME XDG_DATA_HOME
"$lib/FSXHangarbook" &
pid=$!
for _ in $(seq 1 100); do
  [ -f "$lib/FSXHangarbook.log" ] && grep -q "Executing Home Page" "$lib/FSXHangarbook.log" && break
  sleep 0.2
done
grep -q libsvt32 "/proc/$pid/maps" || { kill "$pid"; echo "installed program did not load libsvt32.so"; exit 1; }
kill -TERM "$pid"
wait "$pid"
grep -q "Deallocating Application." "$lib/FSXHangarbook.log" || { echo "no clean shutdown"; exit 1; }
echo "install layout and installed program: ok"
