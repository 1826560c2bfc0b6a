#!/usr/bin/env bash
# Fetches public sample files out of a Debian package and caches them.
#
#   scripts/fetch-test-footage.sh DEST PACKAGE FILE...
#
# Downloads PACKAGE with `apt-get download`, extracts it with `dpkg-deb -x`, keeps only the
# listed FILEs (paths inside the package, e.g. usr/share/doc/opencv-doc/examples/data/vtest.avi)
# and copies them flat into DEST. When every FILE is already in DEST nothing is fetched.
# Without arguments it fetches the footage the tests use into .cache/test-footage.
# Safe to run from several processes at once: they wait for each other on a lock.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $# -eq 0 ]]; then
  doc=usr/share/doc/opencv-doc
  "$0" "$root/.cache/test-footage" opencv-doc \
    "$doc/examples/data/vtest.avi" \
    "$doc/examples/data/messi5.jpg" \
    "$doc/examples/data/basketball1.png" \
    "$doc/opencv4/html/facereg.jpg" \
    "$doc/opencv4/html/cat_det.jpg" \
  # scikit-image's sample photos: a cat, an astronaut, a cameraman, and pictures without
  # people or pets (a rocket, a cup of coffee, a horse drawing).
  data=usr/lib/python3/dist-packages/skimage/data
  exec "$0" "$root/.cache/test-footage" python3-skimage \
    "$data/chelsea.png" "$data/astronaut.png" "$data/camera.png" "$data/rocket.jpg" "$data/coffee.png" \
    "$data/horse.png"
fi

if [[ $# -lt 3 ]]; then
  echo "usage: $0 DEST PACKAGE FILE..." >&2
  exit 2
fi

dest=$1
package=$2
shift 2
mkdir -p "$dest"

complete() {
  local file
  for file in "$@"; do
    [[ -s "$dest/$(basename "$file")" ]] || return 1
  done
}

exec 9>"$dest/.lock"
flock 9
complete "$@" && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download "$package" >/dev/null 2>&1) || {
  echo "$0: cannot download the Debian package $package (apt-get download; is the package list up to date?)" >&2
  exit 1
}
dpkg-deb -x "$work"/"$package"_*.deb "$work/root"
for file in "$@"; do
  if [[ ! -f "$work/root/$file" ]]; then
    echo "$0: $package has no $file" >&2
    exit 1
  fi
  cp "$work/root/$file" "$dest/$(basename "$file").part"
  mv "$dest/$(basename "$file").part" "$dest/$(basename "$file")"
done
