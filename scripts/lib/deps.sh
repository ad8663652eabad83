# shellcheck shell=bash
# Sourced by the scripts: ensure_packages PKG... installs the Debian packages
# that are missing (as root), or names them with the exact command in one line
# and fails.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: missing packages: ${missing[*]} (install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]})" >&2
    return 1
  fi
  echo "Installing missing packages: ${missing[*]}"
  if [ -z "${VELMORA_APT_UPDATED:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null || return 1
    export VELMORA_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# Parallel build jobs: the machine's cores.
build_jobs() { nproc 2>/dev/null || echo 2; }
