#!/bin/sh
# Installs the udev rule that gives the local session the input device of a
# USB camera's key (scripts/udev), and has udev apply it to the devices
# present. Skipped quietly where no udev runs (a build machine, a container).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
name=70-yelk-plimb-camera-key.rules
rule="$here/udev/$name"
dest="${YP_UDEV_RULES_DIR:-/etc/udev/rules.d}/$name"
command -v udevadm >/dev/null 2>&1 || exit 0
[ -S "${YP_UDEV_CONTROL:-/run/udev/control}" ] || exit 0
cmp -s "$rule" "$dest" 2>/dev/null && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if $SUDO install -D -m 0644 "$rule" "$dest" && $SUDO udevadm control --reload &&
    $SUDO udevadm trigger --subsystem-match=input --action=change; then
    echo "install-udev-rule: $dest installed; a camera's key now belongs to the local session"
else
    echo "install-udev-rule: $dest could not be installed; the scan key of a camera then needs the input group" >&2
fi
