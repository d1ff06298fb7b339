#!/usr/bin/env bash
# Set-up and everyday commands on a Debian machine:
#   bash tools/dev.sh game     install packages, build, run the game
#   bash tools/dev.sh test     install packages, build, run every test
#   bash tools/dev.sh asan     the headless and server tests again under AddressSanitizer + UBSan
#   bash tools/dev.sh clang    the libraries, tools and fuzz targets by clang; each fuzz target briefly; replays alike
#   bash tools/dev.sh bench    optimised build, run the benchmarks
#   bash tools/dev.sh web      the WebAssembly build (emscripten), its tests under node and in headless chromium
#   bash tools/dev.sh deps     only install the Debian packages
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential g++ lld cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsimdjson-dev
  libsdl2-dev libsdl2-image-dev libvorbis-dev libogg-dev libepoxy-dev libfreetype-dev libharfbuzz-dev libunibreak-dev
  libcurl4-openssl-dev libssl-dev libsodium-dev libdeflate-dev libsqlite3-dev libcpp-httplib-dev libboost-dev
  libimgui-dev
  postgresql libpq-dev
  clang libclang-rt-14-dev
  fonts-noto-core fonts-noto-cjk
  fonts-league-spartan fonts-comic-neue fonts-dotgothic16 fonts-comfortaa fonts-bebas-neue
  fonts-fantasma fonts-quicksand fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri mesa-utils
  emscripten nodejs chromium
)

install_deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "dev.sh: installing ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

jobs() { nproc 2>/dev/null || echo 4; }

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs)"
}

# Runs a command with a display: the real one when there is one, else Xvfb.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x720x24" "$@"; fi
}

case "${1:-}" in
  deps) install_deps ;;
  game)
    install_deps
    build dev
    shift
    with_display ./build/dev/src/kelvari "$@"
    ;;
  test)
    install_deps
    build dev
    # Soak loads run for many minutes: by hand, with `ctest -L soak`.
    with_display ctest --test-dir build/dev -j "$(jobs)" --output-on-failure --timeout 300 -LE soak
    # The committed species table must match the content (a second or so).
    ./build/dev/tools/kelvari_tools export-species-costs --check --content content --out species_costs.json
    ;;
  asan)
    # The headless areas hold every reader of outside input (saves, boards,
    # bundles) and the server, which reads hostile HTTP; the sanitizer pass
    # covers them and stays within CI's time.
    install_deps
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$(jobs)" --target test_engine_core test_game_rules test_server test_bundle_threads
    # The programs run outside ctest here, so they need the content folder ctest would give them.
    export KELVARI_CONTENT_DIR="$PWD/content"
    # Each program in shards side by side: one process per shard, as ctest runs
    # the dev tests, so the sanitizer pass takes minutes instead of a quarter hour.
    shards=$(jobs)
    logs=$(mktemp -d)
    for t in test_engine_core test_game_rules test_server; do
      pids=()
      failed=0
      for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
          ./build/asan/tests/$t --gtest_brief=1 >"$logs/$t.$i.log" 2>&1 &
        pids+=($!)
      done
      for ((i = 0; i < shards; i++)); do
        wait "${pids[$i]}" || failed=1
        cat "$logs/$t.$i.log"
      done
      if [ "$failed" != 0 ]; then
        echo "asan: $t failed"
        exit 1
      fi
    done
    rm -rf "$logs"
    # The bundle store's threads: warm-ups, collection and draining beside
    # downloads and their worker parses, and writers killed mid-file.
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ./build/asan/tests/test_bundle_threads --gtest_brief=1 \
      --gtest_filter='BundleStore.WarmCollectAndDrain*:BundleStore.KilledWriters*:*BundleFetch.OverlappingFetches*'
    # The battle tool on boards that carry hostile values; any report stops the pass.
    cmake --build --preset asan -j "$(jobs)" --target kelvari_tools
    for board in tests/tools/boards/hostile_*.json; do
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ./build/asan/tools/kelvari_tools battle "$board" tests/tools/boards/plain.json
    done
    ;;
  clang)
    # The other compiler: the headless libraries, the tools and the fuzz
    # targets built by clang, sanitized. Each fuzz target runs a few seconds
    # from its seed corpus, and seeded runs must replay alike under both
    # compilers (the dev build, gcc's, must be built first).
    install_deps
    fuzz_targets=(fuzz_board_battle fuzz_cloud_answers fuzz_offline_journal fuzz_bundle_rows fuzz_server_routes)
    cmake --preset clang >/dev/null
    cmake --build --preset clang -j "$(jobs)" --target kelvari_tools "${fuzz_targets[@]}"
    fuzz_logs=$(mktemp -d)
    for target in "${fuzz_targets[@]}"; do
      work="$fuzz_logs/$target"
      mkdir -p "$work"
      if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "./build/clang/tests/fuzz/$target" -max_total_time="${KELVARI_FUZZ_SECONDS:-12}" -timeout=20 -print_final_stats=1 \
          -artifact_prefix="$work/" "$work" "tests/fuzz/corpus/$target" >"$work.log" 2>&1; then
        tail -40 "$work.log"
        echo "clang: $target found a fault (its input is in $work)"
        exit 1
      fi
      echo "clang: $target ran $(grep -oE 'stat::number_of_executed_units: [0-9]+' "$work.log" | grep -oE '[0-9]+$' || echo '?') inputs"
    done
    rm -rf "$fuzz_logs"
    for policy in random greedy; do
      gcc_digest=$(./build/dev/tools/kelvari_tools play --runs 3 --policy "$policy" --seed 1 | grep 'replay digest')
      clang_digest=$(./build/clang/tools/kelvari_tools play --runs 3 --policy "$policy" --seed 1 | grep 'replay digest')
      if [ -z "$gcc_digest" ] || [ "$gcc_digest" != "$clang_digest" ]; then
        echo "clang: seeded $policy runs replay differently: gcc${gcc_digest#*digest}, clang${clang_digest#*digest}"
        exit 1
      fi
      echo "clang: seeded $policy runs replay alike on gcc and clang (${gcc_digest#*digest })"
    done
    ;;
  web)
    # The rules for the web: Debian's emscripten (offline, no ports) and node
    # for the tests. Its loader needs node modules from Debian's folder, which
    # a node from elsewhere does not search.
    install_deps
    # Its answers are compared with the native tools'.
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$(jobs)" --target kelvari_tools
    export NODE_PATH=/usr/share/nodejs
    cmake --preset web >/dev/null
    cmake --build --preset web -j "$(jobs)"
    ctest --preset web --timeout 300
    ;;
  bench)
    install_deps
    build release
    shift
    ./build/release/bench/kelvari_bench "$@"
    ;;
  *)
    sed -n '2,8p' "$0"
    exit 2
    ;;
esac
