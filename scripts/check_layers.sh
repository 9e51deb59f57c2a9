#!/usr/bin/env bash
# Fails when a file of the engine includes a header of a layer above its own. The layers, from
# the bottom: a file may include headers of its own layer and of the layers below it.
#   usage: check_layers.sh [SOURCE_FOLDER]   (default: src/ beside this script)
set -euo pipefail
root="${1:-$(dirname "$0")/../src}"
layers=(core formats input models parallel results strategies heuristics ann stochastic
        automation engine app)
rank() {
    local i
    for i in "${!layers[@]}"; do [[ "${layers[$i]}" == "$1" ]] && { echo "$i"; return; }; done
    echo -1
}
status=0
while IFS= read -r -d '' file; do
    relative="${file#"$root"/}"
    own=$(rank "${relative%%/*}")
    [[ "$own" -lt 0 ]] && continue
    while IFS=: read -r line target; do
        target_rank=$(rank "$target")
        if [[ "$target_rank" -gt "$own" ]]; then
            echo "$relative:$line: includes a header of layer '$target' above '${relative%%/*}'"
            status=1
        fi
    done < <(grep -n -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' "$file" |
             sed -E 's/^([0-9]+):.*"([a-z_]*)\/$/\1:\2/')
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
exit "$status"
