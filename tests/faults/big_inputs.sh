#!/usr/bin/env bash
# Mail files too big for a test run, through the release build of vantrel-batch: a single
# line of 1 GiB, and a mail file over 4 GiB with a message beyond the 4 GiB mark. The long
# stretches are holes of a sparse file (NUL bytes), so the mail files take no disk space;
# the new file of the 1 GiB line does (1 GiB). Prints the time of each case.
#
#   tests/faults/big_inputs.sh [BUILD_DIR]      (default: build, the release preset)
set -euo pipefail
cd "$(dirname "$0")/../.."
batch=$(realpath -m "${1:-build}/vantrel-batch")
[ -x "$batch" ] || { echo "big inputs: no $batch (cmake --build --preset release)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-big.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

gib=$((1024 * 1024 * 1024))
fail() { echo "big inputs: $*" >&2; exit 1; }
seconds() { date +%s.%N; }

# --- One line of 1 GiB: written back whole, with CR LF at its end. ---
printf 'From - Mon Jan 12 10:00:00 2004\nSubject: one long line\n\n' >line.mbox
head_size=$(stat -c %s line.mbox)
truncate -s $((head_size + gib)) line.mbox
printf '\nthe end\n' >>line.mbox
sum=$(sha256sum <line.mbox)
start=$(seconds)
"$batch" --keep --quiet line.mbox || fail "the 1 GiB line: exit status $?"
took=$(echo "$(seconds) - $start" | bc)
[ "$(sha256sum <line.mbox)" = "$sum" ] || fail "the 1 GiB line: the mail file changed"
expected=$(python3 - line.mbox <<'EOF'
import hashlib, sys
digest = hashlib.sha256()
with open(sys.argv[1], "rb") as mail:
    while block := mail.read(1 << 22):
        digest.update(block.replace(b"\n", b"\r\n"))
print(digest.hexdigest())
EOF
)
[ "$(sha256sum <line.new | cut -d' ' -f1)" = "$expected" ] ||
  fail "the 1 GiB line: the new file is not the mail file with CR LF line ends"
echo "big inputs: a line of 1 GiB copied whole in ${took} s"
rm -f line.new

# --- Over 4 GiB: a 4.1 GiB attachment deleted, then a message past 4 GiB detached. ---
printf '%s\n' 'From - Mon Jan 12 10:00:00 2004' 'Subject: huge' \
  'Content-Type: multipart/mixed; boundary="B"' '' '--B' \
  'Content-Type: application/octet-stream; name="huge.bin"' '' >big.mbox
truncate -s $(( $(stat -c %s big.mbox) + 4 * gib + gib / 10 )) big.mbox
printf '%s\n' '' '--B--' '' 'From - Tue Jan 13 10:00:00 2004' 'Subject: after 4 GiB' \
  'Content-Type: multipart/mixed; boundary="C"' '' '--C' \
  'Content-Type: text/plain; name="hello.txt"' 'Content-Transfer-Encoding: base64' '' \
  'SGVsbG8sIHdvcmxkIQ==' '--C--' '' >>big.mbox
sum=$(sha256sum <big.mbox)
printf 'delete\ndetach %s\n' "$work/hello.txt" >decisions.txt
start=$(seconds)
"$batch" --decisions decisions.txt --quiet big.mbox || fail "over 4 GiB: exit status $?"
took=$(echo "$(seconds) - $start" | bc)
[ "$(sha256sum <big.mbox)" = "$sum" ] || fail "over 4 GiB: the mail file changed"
[ "$(cat hello.txt)" = "Hello, world!" ] || fail "over 4 GiB: the attachment past 4 GiB was not saved"
python3 - big.new "$work" <<'EOF' || fail "over 4 GiB: the new file is wrong"
import email, email.policy, mailbox, sys
box = mailbox.mbox(sys.argv[1], create=False)
messages = [email.message_from_bytes(box.get_bytes(k), policy=email.policy.compat32)
            for k in box.keys()]
assert [m["Subject"] for m in messages] == ["huge", "after 4 GiB"], [m["Subject"] for m in messages]
listings = [p.get_payload() for m in messages for p in m.walk()
            if p.get_filename() == "RemovedAttachments.txt"]
assert len(listings) == 2, listings
assert 'Attachment "huge.bin" was deleted' in listings[0], listings[0]
assert f'Attachment "hello.txt" was saved in: {sys.argv[2]}/ and removed' in listings[1], listings[1]
assert all(p.get_filename() in (None, "RemovedAttachments.txt") for m in messages for p in m.walk())
EOF
echo "big inputs: a mail file of $(( $(stat -c %s big.mbox) / 1048576 )) MiB walked in ${took} s" \
  "(new file $(stat -c %s big.new) bytes)"
