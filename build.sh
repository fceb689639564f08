#!/usr/bin/env bash
# Set-up, build and run for Vaultrix Desktop on Debian 12.
#   ./build.sh run     build (Release) and start the program
#   ./build.sh test    build with ASan + UBSan and run every test
#   ./build.sh bench   build (Release) and run the benchmarks
#   ./build.sh package build (Release) the Debian package and check it
#   ./build.sh package-check  check the package built last, without building
#   ./build.sh fuzz [SECONDS]
#                      build the libFuzzer targets with clang and run each for
#                      SECONDS (default 60); stops at the first crash
# Each command first installs the Debian packages the project needs.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config
          libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core
          libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libsystemd-dev
          libpalm-pdb-perl libpng-dev zlib1g-dev x11-apps x11-utils xvfb xauth xdotool imagemagick
          python3 lintian desktop-file-utils appstream man-db dpkg-dev)

# Only the fuzz command needs these.
FUZZ_PACKAGES=(clang libclang-rt-dev)

install_packages() { # extra packages...
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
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

# The package build: Release with Debian's hardening flags, linked stripped
# (the resources are appended after linking, so the files must not be
# stripped afterwards), without tests or benchmarks.
build_package() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
                                             -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    local harden="-fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection"
    configure_and_build build/package -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF -DVESK_BENCH=OFF \
        "${launcher[@]}" -DCMAKE_C_FLAGS="$harden" -DCMAKE_CXX_FLAGS="$harden" \
        -DCMAKE_EXE_LINKER_FLAGS="-s -Wl,-z,relro -Wl,-z,now"
    rm -f build/package/vaultrix_*.deb
    (cd build/package && cpack -G DEB >/dev/null)
    echo "Built $(ls build/package/vaultrix_*.deb)"
}

# Checks the package as a distribution would: the desktop entry and the
# AppStream file validate, lintian finds no error, and the programs run
# from a scratch root the package was unpacked into.
check_package() {
    local deb
    deb=$(ls build/package/vaultrix_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || { echo "no package in build/package; run ./build.sh package" >&2; exit 1; }
    # Global, so that the exit trap still sees it.
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    local id=de.brightfen.Vaultrix
    echo "== desktop-file-validate"
    desktop-file-validate "$root/usr/share/applications/$id.desktop"
    echo "== appstreamcli validate"
    appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
    echo "== man --warnings"
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        local warnings
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
    done
    echo "== lintian"
    # The package has no lintian warnings either; keep it so.
    lintian --fail-on error,warning "$deb"
    echo "== installed files"
    local side
    for side in 16 22 24 32 48 64 128 256; do
        local icon="$root/usr/share/icons/hicolor/${side}x${side}/apps/$id.png"
        [ "$(identify -format '%w %h' "$icon")" = "$side $side" ] ||
            { echo "$icon is not $side x $side" >&2; exit 1; }
    done
    echo "== vaultrix-cli --help from the unpacked package"
    "$root/usr/bin/vaultrix-cli" --help >/dev/null
    echo "Package checks passed: $deb"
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
package)
    install_packages
    build_package
    check_package
    ;;
package-check)
    install_packages
    check_package
    ;;
fuzz)
    fuzz_seconds=${2:-60}
    case "$fuzz_seconds" in
    '' | *[!0-9]*) echo "usage: $0 fuzz [SECONDS]" >&2; exit 2 ;;
    esac
    install_packages "${FUZZ_PACKAGES[@]}"
    fuzz_targets=()
    for src in fuzz/*.cpp; do
        fuzz_targets+=("fuzz_$(basename "$src" .cpp)")
    done
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DVESK_FUZZ=ON -DVESK_TESTS=OFF \
        -DVESK_BENCH=OFF >/dev/null
    cmake --build build/fuzz --target "${fuzz_targets[@]}"
    fuzz_dir=$PWD/build/fuzz
    mkdir -p "$fuzz_dir/logs"
    # The targets keep their scratch files below TMPDIR, one folder per
    # process; a memory file system spares the disk the many small writes.
    tmp_base=/tmp
    [ -d /dev/shm ] && [ -w /dev/shm ] && tmp_base=/dev/shm
    TMPDIR=$(mktemp -d "$tmp_base/vesk-fuzz.XXXXXX")
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    summary=()
    for target in "${fuzz_targets[@]}"; do
        name=${target#fuzz_}
        corpus=$fuzz_dir/corpus/$name
        artifacts=$fuzz_dir/artifacts/$name
        log=$fuzz_dir/logs/$name.log
        mkdir -p "$corpus" "$artifacts"
        # The committed seeds start the work corpus; what the run adds stays
        # in the build folder.
        if [ -d "fuzz/${name}_corpus" ]; then
            cp -n fuzz/"${name}"_corpus/* "$corpus"/ 2>/dev/null || true
        fi
        echo "== $target: ${fuzz_seconds} s"
        status=0
        "$fuzz_dir/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=25 \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        summary+=("$(printf '%-22s %12s executions' "$target" "${execs:-?}")")
        if [ "$status" -ne 0 ]; then
            tail -n 40 "$log" >&2
            reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
            echo "$target failed (exit $status); log: $log" >&2
            [ -n "$reproducer" ] && echo "reproducer: $reproducer" >&2
            exit 1
        fi
    done
    printf '%s\n' "${summary[@]}"
    ;;
*)
    echo "usage: $0 run|test|bench|package|package-check|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
