#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a desktop and a user see there:
# a valid desktop entry and metainfo, the icons, the help text beside the real program, and the
# program answering --version through the link in bin/. Needs no display, network or root.
set -euo pipefail
build="$1"
cmake="${2:-cmake}"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }

for file in share/applications/kelmora.desktop share/metainfo/io.github.kelmora.Kelmora.metainfo.xml \
            share/icons/hicolor/scalable/apps/kelmora.svg; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
for size in 16 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/kelmora.png" ] || fail "${size}x${size} icon not installed"
done

desktop-file-validate "$prefix/share/applications/kelmora.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/io.github.kelmora.Kelmora.metainfo.xml" ||
  fail "metainfo invalid"
echo "desktop entry and metainfo valid"

# The README with every picture it links, at the same places, and the licence where Debian wants it.
doc="$prefix/share/doc/kelmora"
[ -f "$doc/README.md" ] || fail "README.md not installed"
grep -q "^Files: \*" "$doc/copyright" 2>/dev/null || fail "share/doc/kelmora/copyright not installed"
images=0
for image in $(grep -o '](docs/[^)]*)' "$doc/README.md" | sed 's/^](//; s/)$//'); do
  [ -f "$doc/$image" ] || fail "the README's $image not installed beside it"
  images=$((images + 1))
done
[ "$images" -gt 0 ] || fail "the installed README links no picture"
echo "README with its $images pictures and the copyright file installed"

# bin/kelmora is a relative link, so the installed tree works wherever the prefix lies.
[ -L "$prefix/bin/kelmora" ] || fail "bin/kelmora is not a link"
case "$(readlink "$prefix/bin/kelmora")" in /*) fail "bin/kelmora links to an absolute path" ;; esac
real="$(readlink -f "$prefix/bin/kelmora")"
[ -x "$real" ] || fail "bin/kelmora does not lead to an executable"
# The help command looks in the folder of the resolved executable.
[ -f "$(dirname "$real")/Kelmora15.txt" ] || fail "help text not beside $real"
echo "help text beside $real"

version="$(QT_QPA_PLATFORM=none "$prefix/bin/kelmora" --version)"
case "$version" in *1.5.0.0*) ;; *) fail "--version said: $version" ;; esac
echo "installed program answered: $version"
