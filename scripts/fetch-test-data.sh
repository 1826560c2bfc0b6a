#!/usr/bin/env bash
# Fetches the public test photos that Debian packages ship into a local cache, keeping only
# the files listed below. Tests and benchmarks that want real photos look there and skip
# those cases when the cache is empty.
#
#   scripts/fetch-test-data.sh            fetch what is missing
#   scripts/fetch-test-data.sh --print    print the cache folder
#
# The cache folder is $ONDRIX_TEST_DATA, by default ~/.cache/ondrix-test-data. Each package
# gets a folder of its own named after it; add a package by adding a line to FILES.
set -euo pipefail

CACHE_DIR="${ONDRIX_TEST_DATA:-$HOME/.cache/ondrix-test-data}"

# package|path inside the package (relative to its root)|...
FILES=(
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/aero1.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/baboon.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/basketball1.png"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/board.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/box_in_scene.png"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/building.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/fruits.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/graf1.png"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/home.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/leuvenA.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/messi5.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/orange.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/pic1.png"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/pic3.png"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/smarties.png"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/starry_night.jpg"
  "opencv-doc|usr/share/doc/opencv-doc/examples/data/sudoku.png"
)

if [[ "${1:-}" == "--print" ]]; then
  echo "$CACHE_DIR"
  exit 0
fi

missing_of() {
  local package=$1 entry
  for entry in "${FILES[@]}"; do
    [[ "${entry%%|*}" == "$package" ]] || continue
    [[ -f "$CACHE_DIR/$package/$(basename "${entry#*|}")" ]] || echo "${entry#*|}"
  done
}

fetch_package() {
  local package=$1
  local wanted
  wanted=$(missing_of "$package")
  [[ -n "$wanted" ]] || return 0
  local work
  work=$(mktemp -d)
  chmod 755 "$work"  # apt-get download writes as its own user
  trap 'rm -rf "$work"' RETURN
  echo "Fetching $package into $CACHE_DIR/$package"
  (cd "$work" && apt-get download "$package" >/dev/null)
  dpkg-deb -x "$work"/"$package"_*.deb "$work/root"
  mkdir -p "$CACHE_DIR/$package"
  local path
  while IFS= read -r path; do
    # Some files are shipped compressed.
    if [[ -f "$work/root/$path" ]]; then
      cp "$work/root/$path" "$CACHE_DIR/$package/"
    elif [[ -f "$work/root/$path.gz" ]]; then
      gzip -dc "$work/root/$path.gz" >"$CACHE_DIR/$package/$(basename "$path")"
    else
      echo "  not in $package: $path" >&2
    fi
  done <<<"$wanted"
}

packages=$(for entry in "${FILES[@]}"; do echo "${entry%%|*}"; done | sort -u)
for package in $packages; do
  fetch_package "$package"
done
