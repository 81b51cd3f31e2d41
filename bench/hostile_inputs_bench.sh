#!/usr/bin/env bash
# Hostile-input benchmark (not a test). Writes the damaged texts that once
# drove a parser's error recovery to gigabytes (`a<` with and without line
# feeds, lines of `a<b,`, `/*`, `${`, `<%`, `(A)`, `[A(`), and definitions in
# the syntax of each language whose bodies never close (or close only at the
# end of the file), each calling the next, a stylesheet of one short rule
# repeated, C whose lines end in a carriage return alone and a script of
# invalid UTF-8, at 4 KB to the 2 MB limit (HOSTILE_SIZES, in KB, chooses
# others) under the file name of every language id. It analyses each with --dump-file and
# prints every answer's size and its ratio to the input; then per language the
# worst CPU time (user + system) up to 128 KB and at the largest size, an ordinary file
# of 512 KB of that language (a test fixture repeated) for comparison, the
# worst peak memory and the worst answer ratio, each with the input that
# caused it; then the worst of all and every run past the bounds (not one
# JSON line with status 0, 400 MB, 3 s of CPU up to 128 KB, an answer 64
# times its input, and answer bytes or CPU time per input byte at the largest
# size more than 1.5 times those at 128 KB). Every run is then made again while the
# machine is kept busy (a `yes` loop per processor) and each answer compared
# with the first: any that differs is listed. Then one --index-facts helper is fed 200 such files in a
# row and its resident memory after the first and after the last is printed.
#
# HOSTILE_LANGUAGES (language ids) and HOSTILE_SHAPES (an extended regular
# expression on generator names) narrow the runs. HOSTILE_PICK="C A M" runs
# the sizes above HOSTILE_PICK_AT KB (default 128) only for the generators
# that matter for each language: its C costliest in CPU, its A largest in
# answer per input byte and its M largest in peak memory at that size (all
# generators when unset); the choice is printed. HOSTILE_OUT keeps every
# run's figures there (results, results.busy, picked). HOSTILE_CALM_ONLY=1
# skips the busy pass and the helper check.
#
#   bench/hostile_inputs_bench.sh [engine] [parallel runs]
set -euo pipefail
cd "$(dirname "$0")/.."
engine=$(realpath "${1:-build/bin/corvalt-engine}")
jobs=${2:-4}

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalt-hostile-XXXXXX")
trap 'rm -rf "$work"' EXIT

languages=(script:js jsx:jsx ts:ts tsx:tsx php:php python:py css:css scss:scss less:less
    html:html json:json qml:qml cpp:cpp objc:m go:go java:java csharp:cs rust:rs swift:swift
    kotlin:kt ruby:rb vbnet:vb sql:sql shell:sh text:txt)
generators=('genericOpeners:a<' 'genericOpenerLines:a<\n' 'genericListLines:a<b,\n'
    'commentOpenerLines:/*\n' 'templateOpenerLines:${\n' 'serverTagLines:<%\n'
    'castLines:(A)\n' 'attributeCallLines:[A(\n' 'shortRuleLines:.b\n'
    'carriageReturnLines:int f(int a) { return g(a); }\r'
    'invalidUtf8Lines:function f(a) { return '"'"'\xff\xfe \xc3\x28'"'"'; }\n\xf8\x88 class C {}\n')
# name|head|piece|closer: the head, then the piece (printf escapes) with %i
# and %j replaced by a running number and the next one, then the closer once
# per piece.
unclosed=('cFunctions||int f%i() {\n  f%j();\n|'
    'cConditionalFunctions||#ifdef X%i\nint f%i() {\n  f%j();\n#else\n|'
    'cFunctionsClosedAtTheEnd||int f%i() {\n  f%j();\n|}\n'
    'objcMethods|@implementation A\n|- (void)f%i {\n  [self f%j];\n|'
    'objcMethodsClosedAtTheEnd|@implementation A\n|- (void)f%i {\n  [self f%j];\n|}\n'
    'scriptFunctions||function f%i() {\n  f%j();\n|'
    'phpFunctions|<?php\n|function f%i() {\n  f%j();\n|'
    'pythonDefinitions||def f%i(:\n  f%j()\n|'
    'pythonOpenParameterLists||def f%i(a,\n  f%j()\n|'
    'phpStyleScriptFunctions|<?php\n|function f%i() {\n  f%j();\n|'
    'scriptOpenBodies||function f%i() {\n|'
    'rubyMethods||def f%i\n  f%j\n|'
    'rubyMethodsClosedAtTheEnd||def f%i\n  f%j\n|end\n'
    'kotlinFunctions||fun f%i() {\n  f%j()\n|'
    'vbSubs|Module M\n|Sub F%i()\n  F%j()\n|'
    'vbFunctions||Function F%i() As Integer\n  Return F%j()\n|'
    'shellFunctions||f%i() {\n  f%j\n|'
    'shellKeywordFunctions||function f%i {\n  f%j\n|}\n'
    'sqlProcedures||CREATE PROCEDURE f%i AS\nBEGIN\n  EXEC f%j;\n|'
    'sqlFunctions||CREATE FUNCTION f%i() RETURNS int AS $$\nBEGIN\n  SELECT f%j();\n|'
    'classMethods|class A {\n|void f%i() {\n  f%j();\n|'
    'rustFunctions||fn f%i() {\n  f%j();\n|'
    'goFunctions|package a\n|func f%i() {\n  f%j()\n|'
    'scssMixins||@mixin f%i {\n  @include f%j;\n|')
read -r -a sizes <<< "${HOSTILE_SIZES:-4 16 48 128 512 1024 2040}"
largest=${sizes[-1]}

# repeat PIECE KB: the piece (printf escapes) repeated to KB kilobytes.
repeat() {
    local piece
    piece=$(printf %b "$1"; printf x)
    piece=${piece%x}
    awk -v piece="$piece" -v size="$(($2 * 1024))" 'BEGIN {
        n = int(size / length(piece)); for (i = 0; i < n; i++) printf "%s", piece }'
}

# numbered HEAD PIECE CLOSER KB: see `unclosed` above; the closers count
# towards the size. The escapes are read as printf reads them.
numbered() {
    python3 -c 'import codecs, sys
head, piece, closer = (codecs.decode(value, "unicode_escape") for value in sys.argv[1:4])
size = int(sys.argv[4]) * 1024
parts = [head]
n = len(head)
i = 0
while n < size:
    text = piece.replace("%i", str(i)).replace("%j", str(i + 1))
    parts.append(text)
    n += len(text) + len(closer)
    i += 1
parts.append(closer * i)
sys.stdout.buffer.write("".join(parts).encode("latin-1"))' "$1" "$2" "$3" "$4"
}

# Where one input is written: a folder of its own, since the analysis of a
# page or stylesheet reads the pages beside it, and a folder of thousands of
# hostile pages would be measured instead of the input.
inputPath() {
    echo "$work/files/$1-$2.$3/$1.$3"
}

# The runs of a task list ("language label file" lines), JOBS at a time:
# prints "language label cpu-seconds peak-kb status input-bytes answer-bytes
# answer-digest" per run. One process for all of them, since every fork
# counts on a loaded machine.
measureAll() {
    python3 -c '
import concurrent.futures, hashlib, os, subprocess, sys
engine, jobs = sys.argv[1], int(sys.argv[2])
# The answer is read in chunks, never held whole: a child started while this
# process is large reports the peak of this process as its own.
def run(task):
    language, label, path = task.split()
    child = subprocess.Popen([engine, "--dump-file", path], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    digest, size, lines = hashlib.md5(), 0, 0
    for chunk in iter(lambda: child.stdout.read(1 << 20), b""):
        digest.update(chunk)
        size += len(chunk)
        lines += chunk.count(b"\n")
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = 0
    ok = os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 and lines == 1
    return "%s %s %.2f %d %s %d %d %s" % (language, label, usage.ru_utime + usage.ru_stime,
        usage.ru_maxrss, "ok" if ok else "failed", os.path.getsize(path), size,
        digest.hexdigest())
tasks = [line for line in sys.stdin.read().splitlines() if line.strip()]
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for line in pool.map(run, tasks):
        print(line, flush=True)
' "$engine" "$jobs"
}

mkdir -p "$work/files"
tasks="$work/tasks"
: > "$tasks"
: > "$tasks.large"
if [[ -n ${HOSTILE_LANGUAGES:-} ]]; then
    chosen=()
    for entry in "${languages[@]}"; do
        [[ " $HOSTILE_LANGUAGES " == *" ${entry%%:*} "* ]] && chosen+=("$entry")
    done
    languages=("${chosen[@]}")
fi
pickAt=${HOSTILE_PICK_AT:-128}
# wanted NAME: whether runs of that generator are made.
wanted() {
    [[ -z ${HOSTILE_SHAPES:-} || $1 =~ ^($HOSTILE_SHAPES)$ ]]
}
# Each input is written once and linked under every suffix: forks are what
# costs on a loaded machine, so the loops below start none per run.
mkdir -p "$work/source"
for generator in "${generators[@]}"; do
    name=${generator%%:*} piece=${generator#*:}
    wanted "$name" || continue
    for kb in "${sizes[@]}"; do
        repeat "$piece" "$kb" > "$work/source/$name-$kb"
    done
done
for shape in "${unclosed[@]}"; do
    IFS='|' read -r name head piece closer <<< "$shape"
    wanted "$name" || continue
    for kb in "${sizes[@]}"; do
        numbered "$head" "$piece" "$closer" "$kb" > "$work/source/$name-$kb"
    done
done
links="$work/links"
: > "$links"
for entry in "${languages[@]}"; do
    language=${entry%%:*} suffix=${entry#*:}
    for name in "${generators[@]%%:*}" "${unclosed[@]%%|*}"; do
        wanted "$name" || continue
        for kb in "${sizes[@]}"; do
            file="$work/files/$name-$kb.$suffix/$name.$suffix"
            echo "$work/source/$name-$kb $file" >> "$links"
            # The larger sizes wait for the pick when there is one.
            if [[ -n ${HOSTILE_PICK:-} ]] && ((kb > pickAt)); then
                echo "$language $name@${kb}KB $file" >> "$tasks.large"
            else
                echo "$language $name@${kb}KB $file" >> "$tasks"
            fi
        done
    done
done
python3 -c 'import os, sys
for line in sys.stdin:
    source, target = line.split()
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.link(source, target)' < "$links"

for entry in "${languages[@]}"; do
    language=${entry%%:*} suffix=${entry#*:}
    # The ordinary reference: the largest fixture of the language, repeated.
    fixture=$(find tests/fixtures -type f -name "*.$suffix" ! -empty -size -256k -printf '%s %p\n' 2>/dev/null \
        | sort -rn | sed -n 1p | cut -d" " -f2- || true)
    if [[ -n $fixture && -z ${HOSTILE_SHAPES:-} ]]; then
        # Doubled, not appended a copy at a time: some fixtures are a few bytes.
        ordinary=$(inputPath ordinary 512 "$suffix")
        mkdir -p "${ordinary%/*}"
        cp "$fixture" "$ordinary"
        while (($(stat -c %s "$ordinary") < 512 * 1024)); do
            cat "$ordinary" "$ordinary" > "$ordinary.twice"
            mv "$ordinary.twice" "$ordinary"
        done
        echo "$language ordinary@512KB $ordinary" >> "$tasks"
    fi
done

results="$work/results"
measureAll < "$tasks" > "$results"
if [[ -s $tasks.large ]]; then
    read -r pickCpu pickAnswer pickPeak <<< "$HOSTILE_PICK"
    # Per language, the generators ranked at the pick size by CPU, answer
    # per byte and peak memory; the top of each ranking goes on.
    awk -v at="@${pickAt}KB" '$2 ~ at"$" { split($2, p, "@"); print $1, p[1], $3, $7 / $6, $4 }' "$results" \
        > "$work/ranks"
    {
        sort -k1,1 -k3,3gr "$work/ranks" | awk -v n="$pickCpu" '++seen[$1] <= n { print $1, $2 }'
        sort -k1,1 -k4,4gr "$work/ranks" | awk -v n="$pickAnswer" '++seen[$1] <= n { print $1, $2 }'
        sort -k1,1 -k5,5gr "$work/ranks" | awk -v n="$pickPeak" '++seen[$1] <= n { print $1, $2 }'
    } | sort -u > "$work/picked"
    echo "Above ${pickAt} KB, per language: the ${pickCpu} costliest in CPU, the ${pickAnswer} largest in answer per byte and the ${pickPeak} largest in peak memory at ${pickAt} KB"
    awk '{ names[$1] = names[$1] " " $2 } END { for (l in names) printf "  %-8s%s\n", l, names[l] }' \
        "$work/picked" | sort
    echo
    awk 'NR == FNR { keep[$1 " " $2] = 1; next } { split($2, p, "@") } ($1 " " p[1]) in keep' \
        "$work/picked" "$tasks.large" > "$tasks.picked"
    measureAll < "$tasks.picked" >> "$results"
    cat "$tasks.picked" >> "$tasks"
fi
if [[ -n ${HOSTILE_OUT:-} ]]; then
    mkdir -p "$HOSTILE_OUT"
    cp "$results" "$HOSTILE_OUT/results"
    [[ ! -f $work/picked ]] || cp "$work/picked" "$HOSTILE_OUT/picked"
fi

echo "Every answer: language, input, input bytes, answer bytes, answer/input, CPU s, peak MB, status"
sort -k1,1 -k2,2V "$results" | awk '{
    printf "%-8s %-36s %8.0f %11.0f %8.1f %6.2f %5.0f %s\n", $1, $2, $6, $7, $7 / $6, $3, $4 / 1024, $5 }'
echo

printf '%-8s %26s %26s %9s %6s %28s %38s %s\n' language "worst CPU s <=128KB" "worst CPU s ${largest}KB" \
    "ordinary" ratio "worst peak MB" "worst answer/input" failures
for entry in "${languages[@]}"; do
    language=${entry%%:*}
    awk -v l="$language" -v largest="$largest" '
        $1 != l { next }
        $2 ~ /^ordinary/ { ordinary = $3; next }
        {
            split($2, p, "@"); kb = p[2] + 0
            if (kb <= 128 && $3 >= small) { small = $3; smallAt = $2 }
            if (kb == largest && $3 >= large) { large = $3; largeAt = $2 }
            if ($4 >= peak) { peak = $4; peakAt = $2 }
            if ($7 / $6 >= answer) { answer = $7 / $6; answerAt = $2 }
            if ($5 != "ok") failed = failed " " $2
        }
        END {
            ratio = ordinary > 0 ? sprintf("%.1f", large / ordinary) : "-"
            printf "%-8s %6.2f %-19s %6.2f %-19s %9s %6s %6.0f %-21s %6.1f %-31s %s\n", l, small, smallAt,
                large, largeAt, ordinary == "" ? "-" : ordinary, ratio, peak / 1024, peakAt, answer,
                answerAt, failed == "" ? "none" : failed
        }' "$results"
done
echo

# The worst of all, and every run past the bounds.
awk -v largest="$largest" '
    $2 ~ /^ordinary/ { next }
    {
        split($2, p, "@"); kb = p[2] + 0; ratio = $7 / $6
        split($2, q, "@"); shape = $1 " " q[1]
        if (kb == 128) { at128[shape] = ratio; cpu128[shape] = $3 / $6 }
        if (kb == largest) { atLargest[shape] = ratio; cpuLargest[shape] = $3 / $6 }
        if (ratio >= answer) { answer = ratio; answerAt = $1 " " $2 }
        if (kb <= 128 && $3 >= cpu) { cpu = $3; cpuAt = $1 " " $2 }
        if ($4 >= peak) { peak = $4; peakAt = $1 " " $2 }
        why = ""
        if ($5 != "ok") why = why " no single answer"
        if ($4 > 400 * 1024) why = why sprintf(" %.0f MB", $4 / 1024)
        if (kb <= 128 && $3 > 3) why = why sprintf(" %.2f s", $3)
        if (ratio > 64) why = why sprintf(" answer %.1f times the input", ratio)
        if (why != "") broken = broken sprintf("  %s %s:%s\n", $1, $2, why)
    }
    END {
        for (shape in atLargest)
            if ((shape in at128) && atLargest[shape] > 1.5 * at128[shape] && atLargest[shape] > 1)
                broken = broken sprintf("  %s: answer per byte %.1f at %d KB, %.1f at 128 KB\n",
                                        shape, atLargest[shape], largest, at128[shape])
        for (shape in cpuLargest)
            if ((shape in cpu128) && cpuLargest[shape] > 1.5 * cpu128[shape])
                broken = broken sprintf("  %s: CPU per MB %.2f s at %d KB, %.2f s at 128 KB\n",
                                        shape, cpuLargest[shape] * 1048576, largest,
                                        cpu128[shape] * 1048576)
        printf "worst answer/input: %.1f (%s)\n", answer, answerAt
        printf "worst CPU up to 128 KB: %.2f s (%s)\n", cpu, cpuAt
        printf "worst peak memory: %.0f MB (%s)\n", peak / 1024, peakAt
        printf "past the bounds:%s", broken == "" ? " none\n" : "\n" broken
    }' "$results"
echo

[[ ${HOSTILE_CALM_ONLY:-} == 1 ]] && exit 0

# Every run again on a busy machine: the answers must be the same bytes.
busy=()
for ((i = 0; i < $(nproc); i++)); do
    yes > /dev/null &
    busy+=($!)
done
measureAll < "$tasks" > "$results.busy"
kill "${busy[@]}" 2>/dev/null || true
wait "${busy[@]}" 2>/dev/null || true
[[ -z ${HOSTILE_OUT:-} ]] || cp "$results.busy" "$HOSTILE_OUT/results.busy"
echo "busy machine: the same runs while $(nproc) yes loops keep every processor busy"
awk '{ print $1, $2, $8 }' "$results" | sort > "$work/digests.calm"
awk '{ print $1, $2, $8 }' "$results.busy" | sort > "$work/digests.busy"
awk '
    $2 ~ /^ordinary/ { next }
    {
        split($2, p, "@"); kb = p[2] + 0
        if (kb <= 128 && $3 >= cpu) { cpu = $3; cpuAt = $1 " " $2 }
        if ($4 >= peak) { peak = $4; peakAt = $1 " " $2 }
        if ($5 != "ok") failed++
    }
    END {
        printf "busy: worst CPU up to 128 KB: %.2f s (%s)\n", cpu, cpuAt
        printf "busy: worst peak memory: %.0f MB (%s)\n", peak / 1024, peakAt
        printf "busy: runs without one answer: %d\n", failed
    }' "$results.busy"
differing=$(join <(awk '{ print $1 "/" $2, $3 }' "$work/digests.calm") \
    <(awk '{ print $1 "/" $2, $3 }' "$work/digests.busy") | awk '$2 != $3 { print "  " $1 }')
echo "answers that differ between the calm and the busy run: $(printf '%s' "$differing" | grep -c . || true) of $(wc -l < "$tasks")"
[[ -z $differing ]] || printf '%s\n' "$differing"
echo

# One helper fed 200 hostile files in a row (16 to 128 KB, every language).
list="$work/facts-list"
awk '$2 !~ /^ordinary/ && $2 ~ /@(16|48|128)KB$/ { print $3 }' "$tasks" > "$list.all"
: > "$list"
while [[ -s $list.all ]] && (($(wc -l < "$list") < 200)); do
    head -n $((200 - $(wc -l < "$list"))) "$list.all" >> "$list"
done
shuf --random-source=<(yes) "$list" -o "$list"
# exec: the coprocess is the engine itself, whose memory is measured.
coproc helper { exec "$engine" --index-facts 2>/dev/null; }
# Kept: bash forgets helper_PID once the coprocess has ended.
helperPid=$helper_PID
rss() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$helperPid/status"; }
head -1 "$list" >&"${helper[1]}"
read -r _ <&"${helper[0]}"
first=$(rss)
tail -n +2 "$list" >&"${helper[1]}"
for ((i = 1; i < 200; i++)); do read -r _ <&"${helper[0]}"; done
last=$(rss)
exec {helper[1]}>&-
wait "$helperPid" 2>/dev/null || true
echo "index-facts helper, 200 hostile files: resident ${first} MB after the first, ${last} MB after the last (+$((last - first)) MB)"
