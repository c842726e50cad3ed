#!/usr/bin/env bash
# Installs the npm packages of package.json into DIR (once) and runs models_check.mjs on the
# manifest. Skipped (77) where node or npm is missing or the npm registry cannot be reached.
#   models_test.sh MANIFEST DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
manifest=$1
dir=$2
command -v node >/dev/null && command -v npm >/dev/null || { echo "skipped: no node or npm"; exit 77; }
mkdir -p "$dir"
if ! cmp -s "$here/package.json" "$dir/package.json" || [ ! -d "$dir/node_modules/kubernetes-models" ]; then
  cp "$here/package.json" "$dir/package.json"
  if ! (cd "$dir" && timeout 300 npm install --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
    echo "skipped: npm install failed:"; tail -5 "$dir/npm.log"; exit 77
  fi
fi
cp "$here/models_check.mjs" "$dir/models_check.mjs"
exec node "$dir/models_check.mjs" "$manifest"
