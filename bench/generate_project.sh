#!/usr/bin/env bash
# Writes the generated benchmark project: folders of 50 script modules, each
# importing the previous module and calling it.
#
#   bench/generate_project.sh <folder> <file count>
set -euo pipefail
project=$1
count=$2

for ((i = 0; i < count; i++)); do
    dir="$project/pkg$((i / 50))"
    [[ -d $dir ]] || mkdir -p "$dir"
    {
        if ((i > 0)); then
            prev=$((i - 1))
            echo "import { compute$prev } from '../pkg$((prev / 50))/module$prev.js';"
        fi
        echo "export function compute$i(value) {"
        if ((i > 0)); then echo "  const base = compute$((i - 1))(value);"; else echo "  const base = value;"; fi
        echo "  return helper$i(base) + 1;"
        echo "}"
        echo "function helper$i(x) { return x * 2; }"
        echo "export class Widget$i { render() { return compute$i(3); } }"
    } > "$dir/module$i.js"
done
