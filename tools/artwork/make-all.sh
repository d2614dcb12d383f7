#!/bin/sh
# Redraws every picture of the program: backdrop, button glyphs, recorder pictures and icon.
set -eu
DIR="$(cd "$(dirname "$0")" && pwd)"
"$DIR/make-backdrop.sh"
"$DIR/make-glyphs.sh"
"$DIR/make-pictures.sh"
"$DIR/make-icon.sh"
