#!/usr/bin/env bash
# Runs a command on a real Linux CAN stack: boots Debian's own kernel under qemu (software
# emulation), with the host's / as the guest's root file system (read-only) and vcan0 up, runs
# the command there as root and exits with its status.
#
#   scripts/real_kernel.sh [--share DIR]... [--timeout SECONDS] COMMAND [ARGS...]
#
# The guest runs the host's own programs and interpreters. The repository folder, the current
# folder and every --share DIR are shared read-write at their own paths (the guest's /tmp and
# /run are its own). The command starts in the current folder with no standard input and a
# fresh environment (pass variables as `env NAME=VALUE COMMAND`); its output appears here as
# it runs. The modules can, can_raw, vcan and slcan are loaded.
#
# Exit status: the command's own, or
#   77   it cannot run here (a tool missing, no kernel to fetch): the message says why
#   124  the guest did not finish within the time-out (default 900 s, QUARLO_KERNEL_TIMEOUT)
#   125  the guest failed before the command's status came back
# The kernel is fetched once into QUARLO_KERNEL_CACHE (default /var/cache/quarlo-kernel).
set -euo pipefail

readonly cannot_run=77 timed_out=124 vm_failed=125
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUARLO_KERNEL_CACHE:-/var/cache/quarlo-kernel}
timeout_s=${QUARLO_KERNEL_TIMEOUT:-900}
shares=("$root" "$PWD")

usage() {
  echo "usage: $0 [--share DIR]... [--timeout SECONDS] COMMAND [ARGS...]" >&2
  exit 2
}

while (($# > 0)); do
  case $1 in
    --share) (($# >= 2)) || usage; shares+=("$(cd "$2" && pwd)"); shift 2 ;;
    --timeout) (($# >= 2)) || usage; timeout_s=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($# > 0)) || usage

cannot() {
  echo "real_kernel: cannot run on a real kernel here: $*" >&2
  exit "$cannot_run"
}

for tool in qemu-system-x86_64 busybox cpio depmod modprobe xz dpkg-deb apt-get ip timeout flock; do
  command -v "$tool" >/dev/null || cannot "$tool is missing (scripts/setup.sh installs it)"
done
busybox_path=$(command -v busybox)
# The initramfs has no C library: ldd fails on a static program only.
ldd "$busybox_path" >/dev/null 2>&1 &&
  cannot "$busybox_path is not the static busybox (package busybox-static)"
[[ $EUID -eq 0 ]] || cannot "needs root (the guest's files are the host's, read as root)"

kernel_dir=$("$root/scripts/real_kernel/fetch_kernel.sh" "$cache") ||
  cannot "Debian's kernel could not be fetched into $cache"
version=${kernel_dir##*/}
module_root=$kernel_dir/root

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/quarlo-kernel.XXXXXX")
qemu_pid=
cleanup() {
  [[ -n "$qemu_pid" ]] && kill "$qemu_pid" 2>/dev/null
  rm -rf "$run_dir"
}
trap cleanup EXIT
shares+=("$run_dir")

# Every path reaches the guest through a shell file and mount options: keep them plain.
for path in "${shares[@]}" "$PWD" "$module_root" "$root"; do
  [[ "$path" =~ ^/[A-Za-z0-9._/+-]*$ ]] || cannot "path with unusual characters: $path"
done

# The command, quoted once here and run by bash in the guest.
printf '%q ' "$@" >"$run_dir/command"
echo >>"$run_dir/command"

# The initramfs: static busybox, the modules that reach the host's file system, the settings.
staging=$run_dir/initramfs
mkdir -p "$staging"/{bin,dev,proc,newroot,modules}
cp "$busybox_path" "$staging/bin/busybox"
mknod -m 600 "$staging/dev/console" c 5 1
for module in 9p 9pnet_virtio virtio_pci; do
  modprobe -d "$module_root" -S "$version" --show-depends "$module"
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' | while read -r module; do
  cp "$module" "$staging/modules/"
  echo "${module##*/}" >>"$staging/modules.list"
done
cp "$root/scripts/real_kernel/initramfs_init" "$staging/init"
qemu_shares=()
guest_shares=
index=0
# Sorted, so a folder is mounted before the folders inside it; / itself is the read-only root.
for path in $(printf '%s\n' "${shares[@]}" | sort -u); do
  [[ "$path" == / ]] && continue
  tag=share$index
  index=$((index + 1))
  qemu_shares+=(-fsdev "local,id=$tag,path=$path,security_model=none,multidevs=remap"
                -device "virtio-9p-pci,fsdev=$tag,mount_tag=$tag")
  guest_shares+="$tag=$path "
done
cat >"$staging/quarlo.conf" <<CONF
quarlo_guest_main=$root/scripts/real_kernel/guest_main.sh
quarlo_run_dir=$run_dir
quarlo_shares="$guest_shares"
quarlo_module_root=$module_root
quarlo_kernel_version=$version
quarlo_work_dir=$PWD
CONF
(cd "$staging" && find . | cpio -o -H newc --quiet) >"$run_dir/initramfs.cpio"

console=$run_dir/console.log
: >"$console"
timeout -k 10 "$timeout_s" qemu-system-x86_64 \
  -accel tcg,tb-size=256 -cpu max -smp 2 -m 1024 \
  -display none -monitor none -serial "file:$console" -nic none -no-reboot \
  -kernel "$kernel_dir/vmlinux" -initrd "$run_dir/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1 oops=panic mitigations=off cryptomgr.notests" \
  -fsdev "local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap" \
  -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
  "${qemu_shares[@]}" &
qemu_pid=$!
# The guest's console, as it comes, without the terminal's carriage returns and the kernel's
# lines about powering off.
tail -n +1 -s 0.2 -f --pid="$qemu_pid" "$console" | tr -d '\r' |
  grep --line-buffered -v -E '^\[ *[0-9.]+\] (sysrq: Power Off|reboot: Power down)$' &
tail_pid=$!
qemu_status=0
wait "$qemu_pid" || qemu_status=$?
qemu_pid=
wait "$tail_pid" || true

if [[ -f "$run_dir/status" ]]; then
  exit "$(cat "$run_dir/status")"
elif ((qemu_status == 124)); then
  echo "real_kernel: the guest did not finish within $timeout_s s" >&2
  exit "$timed_out"
fi
echo "real_kernel: the guest ended (qemu status $qemu_status) without the command's status" >&2
exit "$vm_failed"
