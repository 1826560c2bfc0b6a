#!/usr/bin/env bash
# Fails when a library source (service/, client/) spells a context key or an event name as
# a string literal outside service/common/odx_names.h, the one place they are spelled.
# Comments may quote them. Prints each offending line as FILE:LINE:CODE. With file
# arguments, checks those files instead of the library's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
header=service/common/odx_names.h
if (($#)); then
  header=$root/$header  # the files given are named from the caller's folder
else
  cd "$root"
fi

mapfile -t names < <(sed -nE 's/^constexpr char k[A-Za-z0-9]+\[\] = "([^"]+)";$/\1/p' "$header")
((${#names[@]})) || { echo "names: no names found in $header" >&2; exit 1; }
patterns=$(printf '"%s"\n' "${names[@]}")

# The code of a file with its comments blanked out, line numbers kept.
code_of() {
  awk '{
    line = $0; out = ""
    while (line != "") {
      if (inBlock) {
        end = index(line, "*/")
        if (end == 0) { line = ""; break }
        line = substr(line, end + 2); inBlock = 0; continue
      }
      lineComment = index(line, "//"); blockComment = index(line, "/*")
      if (lineComment == 0 && blockComment == 0) { out = out line; break }
      if (blockComment == 0 || (lineComment != 0 && lineComment < blockComment)) {
        out = out substr(line, 1, lineComment - 1); break
      }
      out = out substr(line, 1, blockComment - 1); line = substr(line, blockComment + 2); inBlock = 1
    }
    print out
  }' "$1"
}

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'service/*.cpp' 'service/*.h' 'client/*.cpp' 'client/*.h')
fi

found=0
for file in "${files[@]}"; do
  [[ "$file" == "$header" ]] && continue
  if hits=$(code_of "$file" | grep -nF -f <(printf '%s\n' "$patterns")); then
    sed "s|^|$file:|" <<<"$hits"
    found=$((found + $(wc -l <<<"$hits")))
  fi
done

if ((found)); then
  echo "names: $found line(s) above spell a key or an event name; use the constant of $header"
  exit 1
fi
echo "names: no key or event name spelled outside $header (${#names[@]} names)"
