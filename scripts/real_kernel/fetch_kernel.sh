#!/usr/bin/env bash
# Fetches Debian's own kernel (the one the linux-image-amd64 metapackage depends on) into a
# cache folder without installing it, and prints the folder that holds it:
#
#   scripts/real_kernel/fetch_kernel.sh CACHE_DIR
#
# CACHE_DIR/VERSION/ then holds the unpacked package under root/ (modules indexed by depmod)
# and vmlinux, the uncompressed kernel image, which boots under emulation seconds faster than
# the compressed one. A finished folder is reused; parallel callers wait for one another.
set -euo pipefail
cache=$1
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}
package=$(kernel_package)
if [[ -z "$package" ]]; then
  # A machine whose package lists were never fetched knows no kernel package yet.
  apt-get update -qq >&2 || true
  package=$(kernel_package)
fi
if [[ -z "$package" ]]; then
  echo "fetch_kernel: apt knows no linux-image-amd64" >&2
  exit 1
fi
version=${package#linux-image-}
target=$cache/$version
if [[ -f "$target/.complete" ]]; then
  echo "$target"
  exit 0
fi

rm -rf "$target"
work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# apt drops privileges to its own user for downloads; that user may write to the work folder.
chmod 777 "$work"
(cd "$work" && apt-get download -q "$package" >&2)
dpkg-deb -x "$work"/"$package"_*.deb "$work/root"
depmod -b "$work/root" "$version"

# The bzImage holds the kernel as one xz stream; xz stops with an error at the bytes after it,
# so only the output's size tells whether it got through.
image=$work/root/boot/vmlinuz-$version
offset=$(LC_ALL=C grep -obUaP -m 1 '\xfd7zXZ\x00' "$image" | head -n 1 | cut -d: -f1)
[[ -n "$offset" ]] || { echo "fetch_kernel: no xz stream in $image" >&2; exit 1; }
tail -c +"$((offset + 1))" "$image" | xz -dcq >"$work/vmlinux" 2>/dev/null || true
[[ "$(head -c 4 "$work/vmlinux" | od -An -c | tr -d ' ')" == 177ELF ]] ||
  { echo "fetch_kernel: could not unpack $image" >&2; exit 1; }

mkdir -p "$target"
mv "$work/root" "$work/vmlinux" "$target/"
touch "$target/.complete"
echo "$target"
