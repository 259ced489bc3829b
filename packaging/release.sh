#!/usr/bin/env bash
# Makes the release of the commit checked out here, in OUTDIR: the Debian
# package, the Windows zip and SHA256SUMS, the files' SHA-256 sums with
# their bare names, so that `sha256sum -c SHA256SUMS` checks them there.
# The same commit gives the same bytes wherever and whenever it is built:
# the files carry the release's date from NEWS.md (or SOURCE_DATE_EPOCH,
# when it is set) as their time, and nothing of the build folder, the
# clock or the umask reaches them.  CMakePresets.json's workflows make the
# two packages, in build-release/, made afresh each time.
#   packaging/release.sh OUTDIR
set -euo pipefail
out=${1:?usage: packaging/release.sh OUTDIR}
source=$(cd "$(dirname "$0")/.." && pwd)
cd "$source"

# A release is of a commit: nothing left uncommitted may go into it.
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: $source has changes that are not committed; commit or stash them first" >&2
    exit 1
fi

# The files' modes in the archives follow the umask they were made under.
umask 022
rm -rf build-release
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset deb
cmake --workflow --preset windows

mkdir -p "$out"
cp build-release/deb/gridleaf_*.deb build-release/windows/gridleaf-*-win64.zip "$out/"
cat build-release/deb/gridleaf_*.deb.sha256 build-release/windows/gridleaf-*-win64.zip.sha256 >"$out/SHA256SUMS"
cd "$out"
sha256sum -c SHA256SUMS
