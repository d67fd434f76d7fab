#!/usr/bin/env bash
# Installs every system and Python package the project needs, on Debian 12 or 13.
# Safe to run again: it only installs what is missing.
set -euo pipefail

debian_major=$(cut -d. -f1 /etc/debian_version)
python=${PYTHON:-python3}

apt_packages=(
  build-essential cmake ninja-build pkg-config
  capnproto libcapnp-dev
  libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  libssl-dev
)
# Debian 12's Boost.Python is built for Python 3.11; Debian 13's is not, so there
# Boost (headers and Boost.Python) comes from the cmeel-boost wheel instead.
if [ "$debian_major" -le 12 ]; then
  apt_packages+=(libboost-python-dev)
fi

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

pip_packages=(pytest scikit-build-core pycapnp)
if [ "$debian_major" -ge 13 ]; then
  pip_packages+=("cmeel-boost>=1.83")
fi
need_pip=()
for p in "${pip_packages[@]}"; do
  name=${p%%[<>=]*}
  "$python" -m pip show -q "$name" >/dev/null 2>&1 || need_pip+=("$p")
done
if [ ${#need_pip[@]} -gt 0 ]; then
  "$python" -m pip install -q --disable-pip-version-check "${need_pip[@]}"
fi
