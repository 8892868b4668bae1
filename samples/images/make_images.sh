#!/usr/bin/env bash
# Makes the sample images that image_conversion turns into BMP files: a fax
# page (TIFF, white is zero), an RGB TIFF page and a BMP file.
set -euo pipefail
out=${1:?usage: make_images.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A form-like page: ruled boxes on white, as a fax machine sends it.
convert -size 1728x1100 xc:white -stroke black -strokewidth 4 -fill none \
  -draw "rectangle 100,100 1628,1000" -draw "line 100,300 1628,300" -draw "line 864,300 864,1000" \
  -threshold 50% "$work/page.pgm"
pgmtopbm -threshold "$work/page.pgm" > "$work/page.pbm"
pnmtotiff -miniswhite "$work/page.pbm" > "$work/page.tif"
tiffcp -c none -r 64 "$work/page.tif" "$out/fax_page.tif"
# An RGB picture at 150 dpi, and the same as a BMP file at 96 dpi.
convert -size 600x400 gradient:navy-orange -depth 8 -type TrueColor -compress None \
  -density 150 -units PixelsPerInch "$out/colour_page.tif"
convert -size 320x200 plasma:fractal -seed 7 -density 96 -units PixelsPerInch BMP3:"$out/picture.bmp"
echo "$out/fax_page.tif $out/colour_page.tif $out/picture.bmp"
