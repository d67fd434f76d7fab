#!/usr/bin/env bash
# Installs every system and Python package the project needs, on Debian 12 or 13. The
# Python packages go into the project's own virtual environment, .venv/ at the root (a
# stock Debian refuses them in its system interpreter); the build and the tests use its
# interpreter. Safe to run again: it only installs what is missing.
#
# PYTHON names the interpreter the environment is made from (default: python3).
set -euo pipefail
cd "$(dirname "$0")/.."

die() { echo "setup.sh: $*" >&2; exit 1; }

debian_major=$(cut -d. -f1 /etc/debian_version)
python=${PYTHON:-python3}
venv=.venv

apt_packages=(
  build-essential cmake ninja-build pkg-config ccache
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
# Debian's own interpreter (or none yet, on a minimal system) needs Debian's packages to
# make a virtual environment and to build an extension module; an interpreter installed
# apart from Debian brings both with it.
if ! command -v "$python" >/dev/null 2>&1 ||
   [ "$("$python" -c 'import sys; print(sys.base_prefix)' 2>/dev/null)" = /usr ]; then
  apt_packages+=(python3 python3-venv python3-dev)
fi

# Runs a command as root: directly when this is root, through sudo otherwise.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    die "installing Debian packages needs root, and sudo is not installed: run this as root," \
        "or install as root: apt-get install ${missing[*]}"
  fi
}

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup.sh: installing Debian packages: ${missing[*]}"
  # sudo drops the caller's environment, so the setting goes through env.
  as_root apt-get update -qq &&
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    die "could not install the Debian packages; as root: apt-get install ${missing[*]}"
fi

# Debian's source of the installed Cap'n Proto, which the build compiles into the Python module
# as a copy of its own (cmake/ModuleCapnProto.cmake says why). apt-get reads the source entries
# from a configuration of its own, made from the machine's Debian entries; the machine's is
# left as it is.
capnp_version=$(dpkg-query -W -f='${Version}' libcapnp-dev)
capnp_upstream=${capnp_version#*:}
capnp_upstream=${capnp_upstream%-*}
capnp_source=.deps/capnproto-$capnp_upstream
if [ ! -f "$capnp_source/CMakeLists.txt" ]; then
  echo "setup.sh: fetching Debian's source of Cap'n Proto $capnp_version"
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"' EXIT
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache" "$apt_dir/source"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/sources/debian.sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb\s/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources/debian.list"
  fi
  # The files are this user's own: apt's download user (_apt, when root) need not reach them.
  apt=(apt-get -qq -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
       -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Dir::State::status=/dev/null
       -o APT::Sandbox::User="$(id -un)")
  "${apt[@]}" update || die "could not read Debian's source package lists"
  if ! (cd "$apt_dir/source" && "${apt[@]}" source "capnproto=$capnp_version"); then
    # A mirror may keep a version's upstream tarball but not Debian's changes to it, which
    # (in 0.9.2-2) touch the build, the tests and a message, not the libraries.
    echo "setup.sh: Debian's changes to Cap'n Proto $capnp_version are missing: using its upstream tarball"
    (cd "$apt_dir/source" && "${apt[@]}" source --tar-only "capnproto=$capnp_version" &&
       tar -xf capnproto_"$capnp_upstream".orig.tar.*) ||
      die "could not fetch Debian's source package capnproto $capnp_version"
  fi
  mkdir -p .deps
  mv "$apt_dir"/source/capnproto-*/ "$capnp_source"
fi

command -v "$python" >/dev/null 2>&1 || die "no interpreter '$python' to make the virtual environment from"

# Debian's interpreter without python3-venv leaves an environment without pip; so does an
# environment whose interpreter has gone. Either is made again.
if ! "$venv/bin/python" -m pip --version >/dev/null 2>&1; then
  echo "setup.sh: making the virtual environment $venv from $(command -v "$python")"
  "$python" -m venv --clear "$venv" || die "could not make the virtual environment $venv with '$python -m venv'"
fi

# pycapnp is pinned: the stand-in server builds on one of its private classes. The formatters
# are pinned too: Debian 12's and 13's clang-format differ in their output, so one version
# from the package index keeps one format on either (scripts/format.sh). mypy is pinned for the
# same reason: its stub test and strict check must judge alike on both (scripts/typecheck.sh).
pip_packages=(pytest scikit-build-core pycapnp==2.2.4 clang-format==23.1.5 ruff==0.17.7 mypy==2.4.1)
# What only the tests and examples use: the tables (Arrow and its readers), threads and clusters,
# editors' completions and notebooks' display. The module itself imports none of them.
pip_packages+=(pyarrow==26.0.1 polars==2.2.0 duckdb==2.0.1 pandas==3.1.2 numpy==2.4.6
  "dask[distributed]==2026.11.0" distributed==2026.11.0 jedi==0.20.2 basedpyright==1.40.2 tqdm==4.70.2
  ipython==9.19.1)
if [ "$debian_major" -ge 13 ]; then
  pip_packages+=("cmeel-boost>=1.83")
fi
# pip leaves what already satisfies a requirement alone, without asking the index.
"$venv/bin/python" -m pip install -q --disable-pip-version-check "${pip_packages[@]}"
