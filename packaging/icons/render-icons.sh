#!/bin/sh
# Renders the PNG sizes of the application icon from its SVG. The PNGs are
# committed, so building and packaging never need a renderer; run this after
# changing the SVG (rsvg-convert comes with Debian's librsvg2-bin).
set -eu
cd "$(dirname "$0")"
id=org.example.brindlow.Brindlow
command -v rsvg-convert >/dev/null || {
  echo "render-icons.sh: rsvg-convert is missing; install librsvg2-bin" >&2
  exit 1
}
for size in 48 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "${size}x${size}/$id.png" "$id.svg"
  echo "${size}x${size}/$id.png"
done
