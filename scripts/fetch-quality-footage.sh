#!/usr/bin/env bash
# Fetches the pictures and the video the pick-quality benchmark makes its bursts from, out
# of pinned Debian packages (version and checksum of the .deb checked), into
#   ${ONDRIX_QUALITY_FOOTAGE:-.cache/quality-footage}/<package>/<file name>
# Nothing is fetched when every file is there. Prints the cache folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dest=${ONDRIX_QUALITY_FOOTAGE:-$root/.cache/quality-footage}

# package|version|sha256 of the .deb|path inside the package|...
PACKAGES=(
  "opencv-doc|4.6.0+dfsg-12|4b12681df35878207ac7097dc66184b2ae552e4bf4ddd2af04a0f03ed0b8682a|usr/share/doc/opencv-doc/examples/data/messi5.jpg|usr/share/doc/opencv-doc/examples/data/basketball1.png|usr/share/doc/opencv-doc/examples/data/basketball2.png|usr/share/doc/opencv-doc/examples/data/vtest.avi|usr/share/doc/opencv-doc/examples/data/Megamind.avi|usr/share/doc/opencv-doc/opencv4/html/cat_det.jpg"
  "python3-skimage|0.19.3-8|728d88c3e3440f1f3712de0805dc834d29248ff07e1eec8c0f3da07606f752f9|usr/lib/python3/dist-packages/skimage/data/astronaut.png|usr/lib/python3/dist-packages/skimage/data/camera.png|usr/lib/python3/dist-packages/skimage/data/chelsea.png"
)

fetch() {
  local package=$1 version=$2 checksum=$3
  shift 3
  local file missing=0
  for file in "$@"; do
    [[ -s "$dest/$package/$(basename "$file")" ]] || missing=1
  done
  [[ $missing -eq 1 ]] || return 0
  local work
  work=$(mktemp -d)
  chmod 755 "$work"  # apt-get download writes as its own user
  (cd "$work" && apt-get download "$package=$version" >/dev/null 2>&1) || {
    echo "$0: cannot download $package $version (apt-get download; is the package list up to date?)" >&2
    rm -rf "$work"
    return 1
  }
  local deb
  deb=$(ls "$work"/*.deb)
  if ! echo "$checksum  $deb" | sha256sum --check --status; then
    echo "$0: $deb does not have the pinned checksum $checksum" >&2
    rm -rf "$work"
    return 1
  fi
  dpkg-deb -x "$deb" "$work/root"
  mkdir -p "$dest/$package"
  for file in "$@"; do
    if [[ ! -f "$work/root/$file" ]]; then
      echo "$0: $package has no $file" >&2
      rm -rf "$work"
      return 1
    fi
    cp "$work/root/$file" "$dest/$package/$(basename "$file").part"
    mv "$dest/$package/$(basename "$file").part" "$dest/$package/$(basename "$file")"
  done
  rm -rf "$work"
}

mkdir -p "$dest"
exec 9>"$dest/.lock"
flock 9
for entry in "${PACKAGES[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  fetch "${fields[@]}"
done
echo "$dest"
