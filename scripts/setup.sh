#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6sql6-sqlite qt6-svg-dev
  libgl-dev libegl-dev
  libmpv-dev qcoro-qt6-dev qtkeychain-qt6-dev libqrencode-dev libsimdjson-dev libsqlite3-dev
  libexpat1-dev libxml2-dev liblzma-dev zlib1g-dev
  ffmpeg xvfb xauth x11-utils fonts-noto-core fonts-material-design-icons-iconfont
  gnome-keyring dbus dbus-x11 libgl1-mesa-dri python3
  xdotool qt6-translations-l10n
  clang libclang-rt-14-dev openssl
  desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
