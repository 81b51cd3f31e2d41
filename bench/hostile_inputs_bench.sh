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
# worst CPU time (user + system) up to 128 KB and at 512 KB, an ordinary file
# of 512 KB of that language (a test fixture repeated) for comparison, the
# worst peak memory and the worst answer ratio, each with the input that
# caused it; then the worst of all and every run past the bounds (not one
# JSON line with status 0, 400 MB, 3 s of CPU up to 128 KB, an answer 64
# times its input, and answer bytes per input byte at the largest size more
# than 1.5 times those at 128 KB). Every run is then made again while the
# machine is kept busy (a `yes` loop per processor) and each answer compared
# with the first: any that differs is listed. Then one --index-facts helper is fed 200 such files in a
# row and its resident memory after the first and after the last is printed.
#
# HOSTILE_LANGUAGES (language ids) and HOSTILE_SHAPES (an extended regular
# expression on generator names) narrow the runs; HOSTILE_LARGE_SHAPES, a
# file of "language regex" lines, chooses per language the generators also run
# at the sizes above 512 KB (all when unset). HOSTILE_OUT keeps every run's
# figures there (results, results.busy). HOSTILE_CALM_ONLY=1 skips the busy
# pass and the helper check.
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
# towards the size. awk reads the escapes of its -v values itself.
numbered() {
    awk -v head="$1" -v piece="$2" -v closer="$3" -v size="$(($4 * 1024))" 'BEGIN {
        printf "%s", head; n = length(head)
        for (i = 0; n < size; i++) {
            s = piece; gsub(/%i/, i, s); gsub(/%j/, i + 1, s)
            printf "%s", s; n += length(s) + length(closer)
        }
        for (k = 0; k < i; k++) printf "%s", closer }'
}

# Where one input is written: a folder of its own, since the analysis of a
# page or stylesheet reads the pages beside it, and a folder of thousands of
# hostile pages would be measured instead of the input.
inputPath() {
    echo "$work/files/$1-$2.$3/$1.$3"
}

# One run: prints "language label cpu-seconds peak-kb status input-bytes
# answer-bytes answer-digest".
measure() {
    local language=$1 label=$2 file=$3 timing
    timing=$(mktemp "$work/time.XXXXXX")
    local status=ok
    if ! /usr/bin/time -f '%U %S %M' -o "$timing" "$engine" --dump-file "$file" > "$timing.out" 2>/dev/null; then
        status=failed
    fi
    [[ $(wc -l < "$timing.out") -eq 1 ]] || status=failed
    awk -v l="$language" -v b="$label" -v s="$status" -v inBytes="$(stat -c %s "$file")" \
        -v outBytes="$(stat -c %s "$timing.out")" -v digest="$(md5sum < "$timing.out" | cut -c1-32)" \
        'END { printf "%s %s %.2f %d %s %.0f %.0f %s\n", l, b, $1 + $2, $3, s, inBytes, outBytes, digest }' "$timing"
    rm -f "$timing" "$timing.out"
}
export -f measure
export engine work

mkdir -p "$work/files"
tasks="$work/tasks"
: > "$tasks"
if [[ -n ${HOSTILE_LANGUAGES:-} ]]; then
    chosen=()
    for entry in "${languages[@]}"; do
        [[ " $HOSTILE_LANGUAGES " == *" ${entry%%:*} "* ]] && chosen+=("$entry")
    done
    languages=("${chosen[@]}")
fi
# wanted LANGUAGE NAME KB: whether that run is made.
wanted() {
    [[ -z ${HOSTILE_SHAPES:-} || $2 =~ ^($HOSTILE_SHAPES)$ ]] || return 1
    (($3 <= 512)) || [[ -z ${HOSTILE_LARGE_SHAPES:-} ]] && return 0
    local language pattern
    while read -r language pattern; do
        [[ $language == "$1" && $2 =~ ^($pattern)$ ]] && return 0
    done < "$HOSTILE_LARGE_SHAPES"
    return 1
}

for entry in "${languages[@]}"; do
    language=${entry%%:*} suffix=${entry#*:}
    for generator in "${generators[@]}"; do
        name=${generator%%:*} piece=${generator#*:}
        for kb in "${sizes[@]}"; do
            wanted "$language" "$name" "$kb" || continue
            file=$(inputPath "$name" "$kb" "$suffix")
            mkdir -p "${file%/*}"
            [[ -f $file ]] || repeat "$piece" "$kb" > "$file"
            echo "$language $name@${kb}KB $file" >> "$tasks"
        done
    done
    for shape in "${unclosed[@]}"; do
        IFS='|' read -r name head piece closer <<< "$shape"
        for kb in "${sizes[@]}"; do
            wanted "$language" "$name" "$kb" || continue
            file=$(inputPath "$name" "$kb" "$suffix")
            mkdir -p "${file%/*}"
            [[ -f $file ]] || numbered "$head" "$piece" "$closer" "$kb" > "$file"
            echo "$language $name@${kb}KB $file" >> "$tasks"
        done
    done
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
xargs -P "$jobs" -L 1 bash -c 'measure "$0" "$1" "$2"' < "$tasks" > "$results"
if [[ -n ${HOSTILE_OUT:-} ]]; then
    mkdir -p "$HOSTILE_OUT"
    cp "$results" "$HOSTILE_OUT/results"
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
        if (kb == 128) at128[shape] = ratio
        if (kb == largest) atLargest[shape] = ratio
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
xargs -P "$jobs" -L 1 bash -c 'measure "$0" "$1" "$2"' < "$tasks" > "$results.busy"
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

# One helper fed 200 hostile files in a row (48 and 128 KB, every language).
list="$work/facts-list"
: > "$list"
while (($(wc -l < "$list") < 200)); do
    for entry in "${languages[@]}"; do
        suffix=${entry#*:}
        for name in "${generators[@]%%:*}" "${unclosed[@]%%|*}"; do
            for kb in 48 128; do
                (($(wc -l < "$list") < 200)) && inputPath "$name" "$kb" "$suffix" >> "$list"
            done
        done
    done
done
shuf --random-source=<(yes) "$list" -o "$list"
# exec: the coprocess is the engine itself, whose memory is measured.
coproc helper { exec "$engine" --index-facts 2>/dev/null; }
rss() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$helper_PID/status"; }
head -1 "$list" >&"${helper[1]}"
read -r _ <&"${helper[0]}"
first=$(rss)
tail -n +2 "$list" >&"${helper[1]}"
for ((i = 1; i < 200; i++)); do read -r _ <&"${helper[0]}"; done
last=$(rss)
exec {helper[1]}>&-
wait "$helper_PID" || true
echo "index-facts helper, 200 hostile files: resident ${first} MB after the first, ${last} MB after the last (+$((last - first)) MB)"
