#!/usr/bin/env bash
# The lint step of CI (`make lint`):
#   - clang-format (.clang-format) on every tracked C++ file, except the older files listed
#     in scripts/format-pending.txt, which are brought to the format one by one as they are
#     next worked on (a file that is formatted is taken off the list);
#   - clang-tidy (.clang-tidy) on the library's own sources, with the compile commands of
#     the build folder given (default build/release);
#   - scripts/check-names.sh: no library source spells a context key or an event name
#     outside service/common/odx_names.h;
#   - every tracked source named in a CMake file (scripts/check-source-lists.py): the build
#     lists its sources, so one left out would silently not be built.
# Fails on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/release}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

for tool in clang-format clang-tidy; do
  command -v "$tool" >/dev/null || { echo "lint: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -f "$build/compile_commands.json" ]] || { echo "lint: no $build/compile_commands.json (configure the build first)" >&2; exit 1; }

pending=scripts/format-pending.txt
mapfile -t sources < <(git ls-files '*.cpp' '*.cc' '*.h' | grep -vxF -f "$pending")
unformatted=()
for file in "${sources[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
stale=()
while read -r file; do
  [[ -z "$file" || ! -f "$file" ]] && continue
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 && stale+=("$file")
done < "$pending"

status=0
if ((${#unformatted[@]})); then
  echo "lint: not formatted (run clang-format -i on them):"; printf '  %s\n' "${unformatted[@]}"; status=1
fi
if ((${#stale[@]})); then
  echo "lint: formatted now, take them off $pending:"; printf '  %s\n' "${stale[@]}"; status=1
fi

scripts/check-names.sh || status=1
if ! unlisted=$(python3 scripts/check-source-lists.py); then
  echo "lint: sources no CMake file lists (add them to the list of their target):"; echo "$unlisted"; status=1
fi

# The build includes a precompiled header GCC made, which clang cannot read: clang-tidy gets
# the compile commands without it (so a unit that leans on it for an include fails here).
mkdir -p "$build/tidy"
sed -E 's# -Winvalid-pch##g; s# -include [^ "]*/cmake_pch\.hxx##g' "$build/compile_commands.json" \
  >"$build/tidy/compile_commands.json"
mapfile -t library < <(git ls-files 'service/*.cpp' 'client/*.cpp')
if ! printf '%s\n' "${library[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build/tidy" --quiet 2>/dev/null > "$build/clang-tidy.txt"; then
  grep -E 'error:|warning:' "$build/clang-tidy.txt" | sed "s|$root/||" || true
  echo "lint: clang-tidy findings above (all output in $build/clang-tidy.txt)"
  status=1
fi
[[ $status -eq 0 ]] && echo "lint: clean (${#sources[@]} files formatted, ${#library[@]} library sources tidy)"
exit $status
