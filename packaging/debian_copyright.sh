#!/bin/sh
# Writes Debian's machine-readable copyright file for the package from the
# project's LICENSE, so that the licence is written in one place only.
#   debian_copyright.sh LICENSE COPYRIGHT
set -eu
exec >"$2"
holder=$(sed -n 's/^Copyright (c) //p' "$1")
[ -n "$holder" ] || { echo "debian_copyright.sh: no copyright line in $1" >&2; exit 1; }
cat <<HEAD
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: gridleaf

Files: *
Copyright: $holder
License: Expat
HEAD
# The licence's text, from its first paragraph on, as the field's lines: each
# indented by a space, and a blank line written as " .".
awk '/^Permission/ { text = 1 } text { print ($0 == "" ? " ." : " " $0) }' "$1"
