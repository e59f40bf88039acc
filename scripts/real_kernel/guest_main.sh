#!/bin/bash
# Runs in the guest as its first process after the switch to the host's /: mounts what a
# program expects, brings up a CAN bus (vcan0), runs the command that scripts/real_kernel.sh
# left in the run folder, writes its exit status there and powers the guest off.
#
# Settings in the environment, from initramfs_init: quarlo_run_dir (the run folder),
# quarlo_shares (tag=path pairs separated by blanks: folders shared read-write),
# quarlo_module_root and quarlo_kernel_version (the unpacked kernel's modules) and
# quarlo_work_dir (where the command starts).
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8 PYTHONDONTWRITEBYTECODE=1 PYTHONUNBUFFERED=1

power_off() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 10
}

fail() {
  echo "guest: $*"
  power_off
}

mount -t proc proc /proc || fail "cannot mount /proc"
mount -t sysfs sys /sys
# Kernel messages would mix with the command's output on the console.
dmesg -n 1
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
# The host's /tmp is hidden now, so shared folders are mounted after it at their own paths.
for share in $quarlo_shares; do
  tag=${share%%=*}
  path=${share#*=}
  mkdir -p "$path"
  mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=none "$tag" "$path" ||
    fail "cannot mount $path"
done
[[ -f "$quarlo_run_dir/command" ]] || fail "no command in $quarlo_run_dir"

modprobe -d "$quarlo_module_root" -S "$quarlo_kernel_version" -a can can_raw vcan slcan ||
  fail "cannot load the CAN modules"
ip link set lo up
ip link add dev vcan0 type vcan && ip link set up vcan0 || fail "cannot bring up vcan0"

status=0
cd "$quarlo_work_dir" && bash "$quarlo_run_dir/command" </dev/null || status=$?
echo "$status" >"$quarlo_run_dir/status"
power_off
