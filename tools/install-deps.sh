#!/usr/bin/env bash
# Installs what is missing (Debian packages, npm packages); quick when nothing is.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "install-deps: not root and no sudo; install the packages in tools/debian-packages.txt by hand" >&2
    exit 1
  fi
fi

missing=()
while read -r package; do
  case "$package" in ''|'#'*) continue ;; esac
  # nodejs/npm only matter when no node is on the PATH (the machine may bring its own).
  if { [ "$package" = nodejs ] || [ "$package" = npm ]; } && command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done < tools/debian-packages.txt

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "install-deps: Node.js 20.19 or newer is needed (found $(node --version))" >&2
  exit 1
fi

stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  echo "install-deps: installing npm packages"
  npm ci --no-audit --no-fund --loglevel=error
fi
