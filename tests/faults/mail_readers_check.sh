#!/usr/bin/env bash
# Generated mail files through vantrel-batch (keep, delete, detach), then the new files read
# by real mail readers (mail_readers_check.py).   mail_readers_check.sh VANTREL_BATCH WORKDIR
set -euo pipefail
batch=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
mailgen=$here/../../tools/mailgen/mailgen.py
rm -rf "$work" && mkdir -p "$work"
cd "$work"
for seed in 1 2; do
  mail=gen$seed.mbox
  python3 "$mailgen" --quiet --seed "$seed" --messages 40 --expunged 0.2 --forwarded 0.3 \
    --encoded-words 0.3 --attachment-size 100:20K -o "$mail"
  sum=$(sha256sum "$mail")
  for mode in --keep --delete "--detach out$seed"; do
    # shellcheck disable=SC2086  # the detach mode is two words
    "$batch" $mode --quiet "$mail"
    python3 "$here/mail_readers_check.py" "$mail" "gen$seed.new" --workdir "$work"
    [ "$(sha256sum "$mail")" = "$sum" ] || { echo "the mail file changed" >&2; exit 1; }
  done
done
