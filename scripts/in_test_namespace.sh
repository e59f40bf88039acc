#!/usr/bin/env bash
# Runs a command in a private mount namespace that holds a fake serial-port world, so the port
# lister and the adapter's open check can be tested without hardware and without touching the
# machine's /dev or /sys.
#
#   scripts/in_test_namespace.sh COMMAND [ARGS...]
#
# Needs root (CI runs as root) and unshare(1). When either is missing, or the mounts fail, it
# prints why on stderr and exits 77, which callers treat as "skipped".
#
# Inside the namespace, before COMMAND starts:
#   /sys/class/tty   is an empty tmpfs: the test lays out the entries the lister should see.
#   /dev             is a tmpfs holding a symbolic link to every entry of the real /dev (null,
#                    ptmx, pts, shm, urandom, ...) except the serial ports the lister looks for
#                    (ttyACM*, ttyS*, ttyUSB*, tty.*, cu.*, rfcomm*), so the lister finds none
#                    until the test adds them. The real /dev stays reachable as /dev/.host.
#                    Pseudo-terminals work as usual (openpty, /dev/pts/N).
#   QUARLO_TEST_NAMESPACE=1 is exported, so a program can tell it is inside.
# Nothing made there is visible outside, and it all disappears when COMMAND ends.
#
# Layout of one fake USB serial port NAME (what the lister resolves), with USB=/sys/class/tty/
# .usb/NAME standing for the USB device directory:
#   /dev/NAME                        symbolic link to what opening the port should open,
#                                    e.g. the slave of a pseudo-terminal (/dev/pts/3)
#   USB/{manufacturer,product,serial,idVendor,idProduct}   one line each; a missing file is a
#                                    missing descriptor string
#   USB/NAME:1.0/NAME                the usb-serial port directory (ttyUSB*)
#   /sys/class/tty/NAME/device       symbolic link to USB/NAME:1.0/NAME for ttyUSB*, to the
#                                    interface USB/NAME:1.0 for ttyACM*
#
# From inside the namespace this script also lays out such a port (for shell or Python tests;
# C++ tests use tests/support/fake_sysfs.h, which builds the same tree):
#   scripts/in_test_namespace.sh --add-usb-tty NAME TARGET VID PID MANUFACTURER PRODUCT [SERIAL]
# e.g. --add-usb-tty ttyUSB0 /dev/pts/3 0483 5740 Wendrel "Quarlo USB-CAN" 2051A0
set -euo pipefail

readonly skip_status=77
readonly self=$(readlink -f "${BASH_SOURCE[0]}")

skip() {
  echo "in_test_namespace: $*" >&2
  exit "$skip_status"
}

add_usb_tty() {
  [[ "${QUARLO_TEST_NAMESPACE:-}" == 1 ]] || { echo "--add-usb-tty only inside the namespace" >&2; exit 2; }
  (($# == 6 || $# == 7)) || { echo "usage: --add-usb-tty NAME TARGET VID PID MANUFACTURER PRODUCT [SERIAL]" >&2; exit 2; }
  local name=$1 target=$2 usb=/sys/class/tty/.usb/$1
  local interface=$usb/$name:1.0
  mkdir -p "$interface/$name" "/sys/class/tty/$name"
  printf '%s\n' "$3" >"$usb/idVendor"
  printf '%s\n' "$4" >"$usb/idProduct"
  printf '%s\n' "$5" >"$usb/manufacturer"
  printf '%s\n' "$6" >"$usb/product"
  if (($# == 7)); then printf '%s\n' "$7" >"$usb/serial"; fi
  case $name in
    ttyACM*) ln -sfn "$interface" "/sys/class/tty/$name/device" ;;
    *) ln -sfn "$interface/$name" "/sys/class/tty/$name/device" ;;
  esac
  ln -sfn "$target" "/dev/$name"
}

if [[ "${1:-}" == --add-usb-tty ]]; then
  shift
  add_usb_tty "$@"
  exit 0
fi

if [[ "${1:-}" != --inside ]]; then
  (($# > 0)) || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
  [[ $EUID -eq 0 ]] || skip "needs root to create a mount namespace"
  command -v unshare >/dev/null || skip "unshare is not installed"
  unshare -m --propagation private true 2>/dev/null || skip "unshare -m is not permitted here"
  exec unshare -m --propagation private -- "$self" --inside "$@"
fi
shift

mount -t tmpfs -o mode=755 quarlo-sys-tty /sys/class/tty || skip "cannot mount over /sys/class/tty"
# Keep the real /dev reachable while a fresh tmpfs takes its place.
mkdir /sys/class/tty/.host
mount --rbind /dev /sys/class/tty/.host || skip "cannot bind /dev"
mount -t tmpfs -o mode=755 quarlo-dev /dev || skip "cannot mount over /dev"
mkdir /dev/.host
mount --move /sys/class/tty/.host /dev/.host || skip "cannot move the real /dev"
rmdir /sys/class/tty/.host
mirrored=()
for entry in /dev/.host/*; do
  name=${entry##*/}
  case $name in
    ttyACM* | ttyS* | ttyUSB* | tty.* | cu.* | rfcomm*) continue ;;
  esac
  mirrored+=(".host/$name")
done
ln -s -t /dev "${mirrored[@]}"

export QUARLO_TEST_NAMESPACE=1
exec "$@"
