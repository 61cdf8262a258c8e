#!/usr/bin/env bash
# Fails when a file includes a header of a folder its layer may not use, or when a front
# end builds the copy engine itself. The table below is the architecture
# (docs/architecture.md draws it): each folder of src/ may include its own headers and
# those of the folders it lists, and whatever those may include in turn. The build
# enforces the same for src/ through each library's include root; this check says it in
# one place, in words, and covers tests/, bench/ and fuzz/.
#
#   scripts/check_layers.sh [ROOT]
#
# Prints each include that breaks the table as FILE:LINE: and exits 1 when there is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

declare -A uses=(
  [core]=""
  [posix]="core"
  [filters]="core"
  [memory]="core"
  [scan]="core filters memory"
  [planning]="core"
  [keep]="core"
  [copy]="core planning keep"
  [projects]="core"
  [runs]="scan planning copy projects"
  [tools]="runs posix"
  [ui]="runs"
  [app]="ui posix"
)
# Where a folder may use only part of another: FOLDER:OTHER -> the headers of OTHER it
# may include directly. The copy engine decides row by row and ends the plan's Finish
# permission; the planner itself stays with the runs and the window.
declare -A only_headers=(
  [copy:planning]="copy_decision.h space_plan.h"
)
# Tests may use what their area uses, the real disk, and the shared doubles. The
# window's tests also wire the help viewer of the program in, as main does.
declare -A test_uses=(
  [support]="core scan copy posix"
  [keep]="copy scan"
  [reliability]="copy scan projects posix"
  [memory]="scan copy"
  [ui]="app"
  [drives]="ui"
)

# The folders FOLDER may include: itself and the closure of its table entry.
allowed() {  # FOLDER
  local -A seen=()
  local queue=("$1") folder next
  while ((${#queue[@]})); do
    folder=${queue[0]}
    queue=("${queue[@]:1}")
    [[ -n "${seen[$folder]:-}" ]] && continue
    seen[$folder]=1
    for next in ${uses[$folder]:-}; do queue+=("$next"); done
  done
  echo "${!seen[@]}"
}

# Every "folder/..." include of FILE whose folder is a layer must be in ALLOWED.
check_file() {  # FILE WHERE ALLOWED...
  local file=$1 where=$2
  shift 2
  local line number target ok a header
  while IFS=: read -r number line; do
    target=${line#*\"}
    target=${target%%/*}
    [[ -n "${uses[$target]+x}" ]] || continue
    ok=0
    for a in "$@"; do [[ "$a" == "$target" ]] && ok=1; done
    if ((!ok)); then
      echo "${file#"$root"/}:$number: $where may not include $target/ (${line})"
      broken=1
    elif [[ "$where" == src/* && -n "${only_headers[${where#src/}:$target]+x}" ]]; then
      header=${line#*\"$target/}
      header=${header%%\"*}
      if [[ " ${only_headers[${where#src/}:$target]} " != *" $header "* ]]; then
        echo "${file#"$root"/}:$number: $where may include only ${only_headers[${where#src/}:$target]} of $target/ (${line})"
        broken=1
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
}

broken=0
for folder in "${!uses[@]}"; do
  [[ -d "$root/src/$folder" ]] || { echo "src/$folder: a layer of the table is missing"; broken=1; continue; }
  read -ra ok <<<"$(allowed "$folder")"
  while IFS= read -r -d '' file; do
    check_file "$file" "src/$folder" "${ok[@]}"
  done < <(find "$root/src/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
# The front ends reach the copy through runs/finish_run.h alone: FinishRun builds the
# engine on the keeper's disk, so that what the journal records is what the engine did.
# A front end that built its own engine would have to keep that promise by hand again.
for folder in tools ui app; do
  while IFS=: read -r file number line; do
    echo "${file#"$root"/}:$number: src/$folder may not build a CopyEngine, FinishRun does (${line})"
    broken=1
  done < <(grep -rnE --include='*.h' --include='*.cpp' \
    '#[[:space:]]*include[[:space:]]*"copy/copy_engine\.h"|\bCopyEngine\b' "$root/src/$folder" || true)
done
for dir in "$root"/src/*/; do
  folder=$(basename "$dir")
  [[ -n "${uses[$folder]+x}" ]] || { echo "src/$folder: not in the layer table"; broken=1; }
done

for dir in "$root"/tests/*/; do
  area=$(basename "$dir")
  ok=(support posix)
  for extra in "$area" ${test_uses[$area]:-}; do
    [[ -n "${uses[$extra]+x}" ]] && read -ra more <<<"$(allowed "$extra")" && ok+=("${more[@]}")
  done
  while IFS= read -r -d '' file; do
    check_file "$file" "tests/$area" "${ok[@]}"
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
# The benchmark drivers stand where the window does; the fuzz targets where their
# folders do.
read -ra ok <<<"$(allowed ui) posix support"
while IFS= read -r -d '' file; do check_file "$file" bench "${ok[@]}"; done \
  < <(find "$root/bench" -type f -name '*.cpp' -print0)
read -ra ok <<<"$(allowed runs)"
while IFS= read -r -d '' file; do check_file "$file" fuzz "${ok[@]}"; done \
  < <(find "$root/fuzz" -maxdepth 1 -type f -name '*.cpp' -print0)

if ((broken)); then
  echo "layers: includes above break the table in scripts/check_layers.sh" >&2
  exit 1
fi
echo "layers: every include keeps to the table"
