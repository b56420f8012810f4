# The Debian packages the project builds and tests with, and how to get them.
# What building the module and the wextools program needs, help2man
# included, which makes the program's manual pages from its help.
WEXTOOLS_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libcli11-dev nlohmann-json3-dev libcairo2-dev
  help2man
)
# What the tests need besides: GoogleTest, the Windows cross build and Wine,
# for the fuzz targets clang with its fuzzer and sanitizer run-times
# (libclang-rt-dev, which clang only recommends) and llvm-symbolizer (llvm),
# so that what a fuzzer finds is reported with file names and lines, for
# the browser tests of wextools serve the chromium they drive, and man,
# which the tests of the installed manual pages read them with; and
# clang-format 16, whose check of the sources is a stage of scripts/test.
WEXTOOLS_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest wine wine64
  clang libclang-rt-dev llvm
  chromium man-db clang-format-16
)
# What bundles the page of wextools serve (a part of every build of the
# program) and runs its browser tests: Node.js and npm, each wanted only
# where its command is missing (a machine may have a Node.js of its own,
# with npm inside).
WEXTOOLS_NODE_PACKAGES=(nodejs:node npm:npm)

# What making the package needs besides: the Windows cross build; zip,
# which writes an archive that is the same for the same files; cmark-gfm,
# which renders the HTML copies of the guide's pages.
WEXTOOLS_PACKAGE_PACKAGES=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 zip cmark-gfm)

# What the benchmarks need besides: Google Benchmark.
WEXTOOLS_BENCH_PACKAGES=(libbenchmark-dev)

# missing_packages build|package|bench|all: the packages of that set not installed.
missing_packages() {
  local p wanted=("${WEXTOOLS_BUILD_PACKAGES[@]}")
  [ "${1:-all}" = all ] && wanted+=("${WEXTOOLS_TEST_PACKAGES[@]}" "${WEXTOOLS_PACKAGE_PACKAGES[@]}")
  [ "${1:-all}" = package ] && wanted+=("${WEXTOOLS_PACKAGE_PACKAGES[@]}")
  [ "${1:-all}" = bench ] && wanted+=("${WEXTOOLS_BENCH_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
  for p in "${WEXTOOLS_NODE_PACKAGES[@]}"; do
    command -v "${p#*:}" >/dev/null 2>&1 || echo "${p%%:*}"
  done
}

# ensure_packages build|package|bench|all: installs what is missing of that set when root,
# otherwise names it and stops.
ensure_packages() {
  local missing
  missing=$(missing_packages "${1:-all}" | tr '\n' ' ')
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
