#!/usr/bin/env bash
# Set-up, build and run for Vaultrix Desktop on Debian 12.
#   ./build.sh run     build (Release) and start the program
#   ./build.sh test    build with ASan + UBSan and run every test
#   ./build.sh bench   build (Release) and run the benchmarks
# Each command first installs the Debian packages the project needs.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config
          libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core
          libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libsystemd-dev
          libpalm-pdb-perl libpng-dev zlib1g-dev x11-apps xvfb xauth xdotool imagemagick
          python3)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() { # build-dir, cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
}

jobs=$(nproc)
case "${1:-}" in
run)
    install_packages
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF -DVESK_BENCH=OFF
    exec build/release/vaultrix
    ;;
test)
    install_packages
    configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_BENCH=OFF
    cd build/asan
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$PWD/../../tests/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --output-on-failure -j "$jobs"
    ;;
bench)
    install_packages
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF
    for b in build/release/bench/bench_*; do
        [ -x "$b" ] && "$b"
    done
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
