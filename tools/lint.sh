#!/usr/bin/env bash
# clang-tidy-14 (checks in .clang-tidy) and cppcheck over the app's C++ sources, tests,
# benchmarks and fuzz targets; prints each finding once and fails if there is any.
# A finding kept on purpose carries NOLINT(check) or cppcheck-suppress at its line, with a reason.
#   tools/lint.sh [BUILD_DIR] [JOBS]     BUILD_DIR holds compile_commands.json (make build)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc)}
out=$(mktemp -d /tmp/rovnodukh-lint-XXXXXX)
trap 'rm -rf "$out"' EXIT
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json (run make build)" >&2; exit 2; }

# platform/web/ is built only by emcc: its emscripten headers and EM_JS/EM_ASM macros are not on
# the desktop build's paths, so neither linter can read it.
sources=$(git ls-files '*.cpp' | grep -E '^(app|content|menus|pages|platform|tests|bench)/' | grep -v '^platform/web/')
fuzz=$(git ls-files 'fuzz/*.cpp')

# clang-tidy, one process per file, `jobs` at a time; the fuzz targets are not in the normal
# build's compile database, so they get its flags by hand.
sdl_flags=$(pkg-config --cflags sdl2 SDL2_ttf SDL2_image SDL2_mixer)
tidy() {
    local f=$1
    if [[ $f == fuzz/* ]]; then
        clang-tidy-14 --quiet "$f" -- -std=c++20 -I. $sdl_flags -DROVNODUKH_ASSETS='"assets"'
    else
        clang-tidy-14 --quiet -p "$build" "$f"
    fi
}
export -f tidy
export build sdl_flags
printf '%s\n' $sources $fuzz | xargs -P "$jobs" -I{} bash -c 'tidy "$1" >"'"$out"'/tidy.$(echo "$1" | tr / _).txt" 2>&1' _ {}
# Header findings come once per file that includes the header: keep each once.
cat "$out"/tidy.*.txt | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sed 's/,-warnings-as-errors//' | sort -u >"$out/tidy.txt"
tidy_n=$(wc -l <"$out/tidy.txt")
if [ "$tidy_n" -gt 0 ]; then
    echo "clang-tidy: $tidy_n findings"
    cat "$out/tidy.txt"
else
    # a file that clang-tidy could not parse at all also fails the run
    if grep -lE 'error: |Error while processing' "$out"/tidy.*.txt >/dev/null 2>&1; then
        echo "clang-tidy failed on:"; grep -hE 'error: |Error while processing' "$out"/tidy.*.txt | sort -u
        tidy_n=1
    else
        echo "clang-tidy: no findings in $(printf '%s\n' $sources $fuzz | wc -l) files"
    fi
fi

# cppcheck over the same files; its own knowledge of the standard library and of SDL's macros
# is enough, so system headers are not followed.
cppcheck --std=c++20 --language=c++ --enable=warning,performance,portability --inline-suppr \
    -j "$jobs" -q -I . --library=googletest --library=sdl --library=posix \
    --suppress=missingIncludeSystem --suppress=unmatchedSuppression \
    --template='{file}:{line}: {severity}: {message} [{id}]' $sources $fuzz 2>"$out/cppcheck.txt"
sort -u "$out/cppcheck.txt" -o "$out/cppcheck.txt"
cpp_n=$(grep -c . "$out/cppcheck.txt")
if [ "$cpp_n" -gt 0 ]; then
    echo "cppcheck: $cpp_n findings"
    cat "$out/cppcheck.txt"
else
    echo "cppcheck: no findings"
fi
# The include graph runs downhill: no file of platform/, app/ or content/ includes a screen
# (pages/, menus/), no file of platform/ includes app/, and the two hosts (platform/desktop/,
# platform/web/) sit side by side on top of the layer: nothing else of it includes either.
graph_n=$(python3 - <<'PY'
import os, re, subprocess
files = subprocess.run(['git', 'ls-files', 'platform', 'app', 'content'], capture_output=True, text=True).stdout.split()
rules = [(('platform/', 'app/', 'content/'), ('pages/', 'menus/')), (('platform/',), ('app/',)),
         (('platform/',), ('platform/desktop/', 'platform/web/'))]
n = 0
for f in files:
    if not f.endswith(('.cpp', '.h')):
        continue
    for i, line in enumerate(open(f, encoding='utf-8'), 1):
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not m:
            continue
        target = os.path.normpath(os.path.join(os.path.dirname(f), m.group(1)))
        if not os.path.exists(target):
            target = os.path.normpath(m.group(1))  # from the top of the tree
        for low, high in rules:
            if f.startswith(low) and target.startswith(high) and not f.startswith(os.path.dirname(target) + '/'):
                print('%s:%d: includes %s, which lies above it' % (f, i, target))
                n += 1
print(n)
PY
)
graph_count=$(echo "$graph_n" | tail -1)
if [ "$graph_count" -gt 0 ]; then
    echo "include graph: $graph_count includes that run uphill"
    echo "$graph_n" | sed '$d'
else
    echo "include graph: downhill"
fi

[ "$tidy_n" -eq 0 ] && [ "$cpp_n" -eq 0 ] && [ "$graph_count" -eq 0 ]
