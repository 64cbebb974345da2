#!/usr/bin/env bash
# The pictures the Windows image tests decode, made with ImageMagick at
# build time rather than kept as binary files:
#   pixels.png/.bmp/.gif/.webp  3×2 pixels of known colours (the PNG and the
#                               WebP with a half-transparent one; the GIF the
#                               first of two frames), in the pixel table
#                               below
#   quadrants.jpg               16×16 in four solid 8×8 blocks, so that JPEG's
#                               blocks keep each colour apart
#   line.png                    one line of Chinese text in a Debian font,
#                               for tesseract
#   line.jpg/.bmp/.gif/.webp    the same line in the other formats read, for
#                               verbalint-scan.exe against the Linux build
#                               (tests/test_images.cpp makes them the same way)
# usage: make_image_fixtures.sh OUTPUT_DIR FONT TEXT
set -euo pipefail
out=$1 font=$2 text=$3
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Rows top to bottom; the tests hold the same table.
cat >"$tmp/pixels.txt" <<'TABLE'
# ImageMagick pixel enumeration: 3,2,255,srgba
0,0: (255,0,0,255)
1,0: (0,255,0,255)
2,0: (0,0,255,255)
0,1: (255,255,255,255)
1,1: (0,0,0,255)
2,1: (255,128,0,128)
TABLE
convert "txt:$tmp/pixels.txt" -strip -define png:color-type=6 "PNG32:$out/pixels.png"
convert "txt:$tmp/pixels.txt" -define webp:lossless=true -define webp:exact=true "$out/pixels.webp"
# Opaque where the format has no partial alpha: the last pixel on black.
convert "txt:$tmp/pixels.txt" -background black -alpha remove -alpha off "$tmp/opaque.png"
convert "$tmp/opaque.png" -type truecolor "BMP3:$out/pixels.bmp"
convert "$tmp/opaque.png" \( -size 3x2 xc:black \) -set dispose none -loop 0 "$out/pixels.gif"

convert \( -size 8x8 xc:red -size 8x8 xc:lime +append \) \( -size 8x8 xc:blue -size 8x8 xc:white +append \) \
    -append -sampling-factor 1x1 -quality 95 "$out/quadrants.jpg"

convert -background white -fill black -font "$font" -pointsize 40 "label:$text" \
    -bordercolor white -border 16 -type grayscale "PNG:$out/line.png"
convert "$out/line.png" -quality 95 "$out/line.jpg"
convert "$out/line.png" -type truecolor "BMP3:$out/line.bmp"
convert "$out/line.png" "$out/line.gif"
convert "$out/line.png" -define webp:lossless=true "$out/line.webp"
