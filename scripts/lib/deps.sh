# The Debian packages the project builds and tests with, and how to get them.
WEXTOOLS_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libtinyobjloader-dev nlohmann-json3-dev libcairo2-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest wine wine64
)

missing_packages() {
  local p
  for p in "${WEXTOOLS_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# ensure_packages [extra packages...]: installs what is missing when root,
# otherwise names it and stops.
ensure_packages() {
  local missing
  missing=$(missing_packages "$@" | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: $missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  else
    echo "missing Debian packages: $missing" >&2
    echo "install them (sudo apt-get install $missing) or run this script as root" >&2
    exit 1
  fi
}
