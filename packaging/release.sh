#!/usr/bin/env bash
# Makes the release of the commit checked out here, in OUTDIR: the Debian
# package, the Windows zip, the pages zip, the source tarball and
# SHA256SUMS, the files' SHA-256 sums with their bare names, so that
# `sha256sum -c SHA256SUMS` checks them there.
# The same commit gives the same bytes wherever and whenever it is built:
# the files carry the release's date from NEWS.md (or SOURCE_DATE_EPOCH,
# when it is set) as their time, and nothing of the build folder, the
# clock or the umask reaches them.  CMakePresets.json's workflows make the
# packages, in build-release/, made afresh each time; git archive makes the
# tarball, whose files carry the commit's time.
# It is made on Debian 12, the oldest Debian gridleaf supports: a program
# linked there runs on the newer ones, and the package must ask no newer C
# library than Debian 12 has, or apt refuses it there.
#   packaging/release.sh OUTDIR
set -euo pipefail
out=${1:?usage: packaging/release.sh OUTDIR}
source=$(cd "$(dirname "$0")/.." && pwd)
cd "$source"
oldest_libc=2.36  # Debian 12's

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
deb=$(echo build-release/deb/gridleaf_*.deb)
libc=$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p')
if [ -z "$libc" ] || dpkg --compare-versions "$libc" gt "$oldest_libc"; then
    echo "release.sh: $deb needs libc6 (>= ${libc:-?}), newer than Debian 12's $oldest_libc;" \
        "make the release on Debian 12" >&2
    exit 1
fi
cmake --workflow --preset windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/deb/CMakeCache.txt)
tarball=gridleaf-$version.tar.gz

mkdir -p "$out"
cp "$deb" build-release/windows/gridleaf-"$version"-win64.zip build-release/windows/gridleaf-"$version"-pages.zip "$out/"
git archive --format=tar --prefix="gridleaf-$version/" HEAD | gzip -9n >"$out/$tarball"
cd "$out"
sha256sum "$(basename "$deb")" "gridleaf-$version-win64.zip" "gridleaf-$version-pages.zip" "$tarball" >SHA256SUMS
sha256sum -c SHA256SUMS
