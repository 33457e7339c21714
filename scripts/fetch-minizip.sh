#!/usr/bin/env bash
# Puts minizip's unzip half into third_party/minizip from Debian's own zlib
# source package, pinned by version and checked by SHA-256. The machine's
# apt sources are only read: the deb-src entries live in a private apt
# state folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dest="$repo/third_party/minizip"
files=(unzip.c unzip.h ioapi.c ioapi.h crypt.h)
version='1:1.2.13.dfsg-1'
orig='zlib_1.2.13.dfsg.orig.tar.bz2'
sha256='71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1'

have_all=1
for f in "${files[@]}"; do [ -f "$dest/$f" ] || have_all=0; done
[ $have_all = 1 ] && exit 0

work="$repo/third_party/.download"
state="$work/apt"
mkdir -p "$state/lists/partial" "$state/sources.list.d" "$state/cache/archives/partial"
: > "$state/sources.list"

# Derive deb-src entries from the machine's own (enabled) sources.
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$state/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$state/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$state/sources.list.d/$(basename "$f")"
done

aptopts=(-o "Dir::Etc::SourceList=$state/sources.list"
         -o "Dir::Etc::SourceParts=$state/sources.list.d"
         -o "Dir::State::Lists=$state/lists"
         -o "Dir::Cache=$state/cache"
         -o "APT::Sandbox::User=root")
apt-get "${aptopts[@]}" update -qq
(cd "$work" && apt-get "${aptopts[@]}" source --download-only -qq "zlib=$version")

echo "$sha256  $work/$orig" | sha256sum -c --quiet -
mkdir -p "$dest"
members=()
for f in "${files[@]}"; do members+=("*/contrib/minizip/$f"); done
tar -xjf "$work/$orig" -C "$dest" --strip-components=3 --wildcards "${members[@]}"
echo "minizip unpacked into $dest"
