#!/usr/bin/env bash
# Runs shellcheck over every shell script of the project: the *.sh files and the
# files whose first line is a shell #! line, outside build/, out/ and .git/.
# Settings in .shellcheckrc. Run by the native test stage.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages shellcheck

scripts=()
while IFS= read -r -d '' f; do
  if [[ $f == *.sh ]] || head -n 1 "$f" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)'; then
    scripts+=("$f")
  fi
done < <(find . \( -path ./build -o -path ./out -o -path ./.git \) -prune -o -type f -print0 | sort -z)
if [ ${#scripts[@]} -eq 0 ]; then
  echo "error: no shell scripts found" >&2
  exit 1
fi
shellcheck "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean"
