#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# Idempotent and non-interactive; skips apt entirely when everything is present. Installs
# packages and changes nothing else: the tests start their own nginx with their own
# configuration on free ports, whatever the machine's nginx service does.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build git ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qml6-module-qttest qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick-shapes qml6-module-qtquick-dialogs
  qt6-svg-dev qt6-multimedia-dev qml6-module-qtmultimedia
  libqt6svg6 qt6-qpa-plugins libgl-dev libegl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libavcodec-dev libavutil-dev libavformat-dev libswscale-dev libswresample-dev libpostproc-dev
  libspeex-dev libwebrtc-audio-processing-dev
  ffmpeg nginx libnginx-mod-rtmp
  libbenchmark-dev librtmp-dev libicu-dev
  clang clang-format libclang-rt-14-dev
  python3
  xvfb xauth x11-utils libgl1-mesa-dri mesa-utils
  fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -y -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
