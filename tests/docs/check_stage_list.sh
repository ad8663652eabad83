#!/usr/bin/env bash
# The test stages as scripts/test.sh runs them are the ones docs/testing.md's
# table lists and the README's Testing section names, in the same order.
set -euo pipefail
root=$1
mapfile -t stages < <("$root/scripts/test.sh" --list)
want=$(printf '%s ' "${stages[@]}")

# docs/testing.md: the first column of the table that starts "| Stage |".
table=$(awk -F'|' '/^\| Stage \|/ { on = 1; next } on && /^\|---/ { next }
  on && /^\|/ { gsub(/ /, "", $2); printf "%s ", $2; next } on { exit }' "$root/docs/testing.md")
# README: the stage names in the order they first appear in its Testing section.
section=$(awk '/^## Testing/ { on = 1; next } on && /^## / { exit } on' "$root/README.md" | tr '\n' ' ')
readme=
while read -r word; do
  for s in "${stages[@]}"; do
    if [ "$word" = "$s" ] && [[ " $readme" != *" $s "* ]]; then readme+="$s "; fi
  done
done < <(grep -oE '\b[a-z]+\b' <<<"$section")
status=0
if [ "$table" != "$want" ]; then
  echo "docs/testing.md lists the stages as: $table; scripts/test.sh runs: $want" >&2
  status=1
fi
if [ "$readme" != "$want" ]; then
  echo "README's Testing section names the stages as: $readme; scripts/test.sh runs: $want" >&2
  status=1
fi
exit $status
