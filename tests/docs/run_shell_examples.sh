#!/usr/bin/env bash
# Runs the velmora-vad command lines of README.md and docs/*.md.
#
#   run_shell_examples.sh TOOL_DIR SOURCE_DIR
#
# Every line of a ```sh block that runs velmora-vad (first on the line or
# after | ; & or (, with or without a path; a line continued with a
# backslash counts as one) is run by bash with -e and pipefail, in a scratch
# folder holding the files the examples name, with TOOL_DIR first on PATH. A
# block whose info string carries "norun" (```sh norun: it needs a
# microphone, a device, an installation or a long measurement) is left out;
# lines of other commands (the build, the scripts CI runs itself) are not run
# here. Any failing line fails the test, named by page and line; so does a
# tree with no line to run.
set -euo pipefail
if [ ! -x "$1/velmora-vad" ]; then
  echo "error: no velmora-vad in $1" >&2
  exit 1
fi
tool_dir=$(cd "$1" && pwd)
source_dir=$2
for prog in espeak-ng sox; do
  if ! command -v "$prog" >/dev/null; then
    echo "error: $prog is needed to write the examples' input (Debian package $prog)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The inputs the examples name: speech.wav, two sentences between pauses
# at 16 kHz mono; talk.flac, the same at 48 kHz stereo.
espeak-ng -s 160 -w "$scratch/spoken0.wav" "The detector decides block by block."
espeak-ng -s 160 -w "$scratch/spoken1.wav" "Then it falls back to silence."
sox -R -D -n -r 22050 -c 1 -b 16 "$scratch/pause.wav" trim 0 1.2
sox -R -D "$scratch/pause.wav" "$scratch/spoken0.wav" "$scratch/pause.wav" \
  "$scratch/spoken1.wav" "$scratch/pause.wav" -r 16000 -b 16 "$scratch/speech.wav"
sox -R -D "$scratch/speech.wav" -r 48000 -c 2 "$scratch/talk.flac"
rm "$scratch"/spoken?.wav "$scratch/pause.wav"

# PAGE<TAB>LINE<TAB>COMMAND for every line to run.
extract() {
  awk -v page="$1" '
    /^```/ {
      if (!in_block) {
        in_block = 1
        run = ($0 ~ /^```sh( |$)/) && ($0 !~ /norun/)
      } else {
        in_block = 0
      }
      next
    }
    in_block && run {
      if (pending == "") start = FNR
      line = $0
      if (sub(/\\$/, "", line)) { pending = pending line; next }
      command = pending line
      pending = ""
      # velmora-vad as a command: first on the line or after | ; & (,
      # with or without a path.
      if (command ~ /(^|[|;&(])[[:space:]]*([^[:space:]|;&()]*\/)?velmora-vad([[:space:]]|$)/) {
        print page "\t" start "\t" command
      }
    }
  ' "$source_dir/$1"
}

pages=(README.md)
for page in "$source_dir"/docs/*.md; do
  pages+=("docs/${page##*/}")
done
ran=0
failed=0
while IFS=$'\t' read -r page line command; do
  ran=$((ran + 1))
  echo "=== $page:$line: $command"
  if (cd "$scratch" && PATH="$tool_dir:$PATH" bash -e -o pipefail -c "$command" </dev/null); then
    :
  else
    echo "FAILED: the example at $page:$line (status $?)" >&2
    failed=$((failed + 1))
  fi
done < <(for page in "${pages[@]}"; do extract "$page"; done)

if [ "$ran" -eq 0 ]; then
  echo "error: no velmora-vad line in a \`\`\`sh block of README.md or docs/: nothing was tested" >&2
  exit 1
fi
echo "$ran example lines run, $failed failed"
[ "$failed" -eq 0 ]
