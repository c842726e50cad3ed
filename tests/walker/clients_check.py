#!/usr/bin/env python3
"""Checks the engine on mail in the styles of today's clients against Python's email package.

For each generated mail file (tools/mailgen --style ...), the check driver walks it twice:
removing every attachment (delete and detach in turn), and keeping every one. Then:
  headers   every message's sender, recipient and subject as shown equal Python's decoded text
            (whitespace runs compared as one blank);
  offers    every part Python sees as an attachment is offered, in order, with Python's name;
  detached  every detached file holds Python's decoded payload;
  removal   the new file has the mail's messages but the expunged ones, and every part that was
            not removed is unchanged in Python's reading; each multipart that lost attachments
            holds one RemovedAttachments.txt part listing them;
  keep      with Keep for everything the new file is the mail file minus expunged messages.
"""
import argparse
import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mail_oracle as oracle  # noqa: E402

TRACER = "RemovedAttachments.txt"
SHOWN_PER_KIND = 6

# (style, line ends, separator, seed, extra mailgen options)
CASES = [
    ("thunderbird", "lf", "legacy", 21, []),
    ("thunderbird", "crlf", "standard", 22, ["--no-final-line-end"]),
    ("gmail", "lf", "standard", 23, []),
    ("gmail", "mixed", "standard", 24, []),
    ("outlook", "crlf", "standard", 25, []),
    ("outlook", "lf", "legacy", 26, []),
    ("apple", "lf", "standard", 27, []),
    ("apple", "mixed", "standard", 28, []),
    ("mutt", "lf", "standard", 29, []),
    ("mutt", "crlf", "standard", 30, []),
    ("python", "lf", "standard", 31, []),
    ("python", "crlf", "legacy", 32, []),
    ("mixed", "lf", "standard", 33, []),
    ("mixed", "crlf", "standard", 34, []),
    ("mixed", "mixed", "standard", 35, ["--no-final-line-end"]),
    ("legacy", "lf", "standard", 36, ["--encoded-words", "0.5"]),
]


class Report:
    def __init__(self):
        self.failures = collections.defaultdict(list)  # (kind) -> [text]

    def fail(self, kind, text):
        self.failures[kind].append(text)

    def print(self):
        for kind, texts in sorted(self.failures.items()):
            print(f"FAIL {kind}: {len(texts)}")
            for text in texts[:SHOWN_PER_KIND * 4]:
                print(f"  {text}")
            if len(texts) > SHOWN_PER_KIND * 4:
                print(f"  ... and {len(texts) - SHOWN_PER_KIND * 4} more")


def run_driver(args, mail, work, keep):
    saved = os.path.join(work, "saved")
    os.makedirs(saved, exist_ok=True)
    for f in os.listdir(saved):
        os.remove(os.path.join(saved, f))
    log = os.path.join(work, "keep.tsv" if keep else "stops.tsv")
    command = [args.driver, *(["--keep"] if keep else []), mail, saved, log]
    result = subprocess.run(command, capture_output=True, timeout=120)
    new_path = os.path.splitext(mail)[0] + ".new"
    new = open(new_path, "rb").read() if os.path.exists(new_path) else b""
    stops, mails = oracle.read_log(log)
    return result, stops, mails, new


def check_headers(report, name, messages, mails):
    for number, (_, message) in enumerate(messages, 1):
        shown = mails.get(number)
        if shown is None:
            report.fail("headers", f"{name} message {number}: never shown (the engine counted "
                        f"{len(mails)} of {len(messages)} messages)")
            continue
        for field, value in zip(("From", "To", "Subject"), shown):
            raw = oracle.raw_field(message, field)
            expected = oracle.blanks(oracle.decode_raw(raw)) if raw is not None else ""
            if oracle.blanks(value) != expected:
                report.fail("headers", f"{name} message {number}: {field} shown {value!r}, "
                            f"Python reads {expected!r}")


def align(offers, stops):
    """Pairs the stops of one message with its offers: by name where the names agree, the
    rest in order. Returns [(offer, stop)] and the unpaired offers and stops."""
    pairs, free_offers, free_stops = [], list(offers), []
    for stop in stops:
        same = next((o for o in free_offers if o[3] == stop[1]), None)
        if same is None:
            free_stops.append(stop)
        else:
            free_offers.remove(same)
            pairs.append((same, stop))
    while free_offers and free_stops:
        pairs.append((free_offers.pop(0), free_stops.pop(0)))
    return pairs, free_offers, free_stops


def check_offers(report, name, messages, parsed, stops):
    """Compares offers with stops per message; returns the removals, by part. An expunged
    message is left out of the new file whole: nothing of it is offered."""
    removals = {}
    for number, message in enumerate(parsed, 1):
        expunged = oracle.is_expunged(messages[number - 1][1])
        offers = [] if expunged else [(number, *o) for o in oracle.offered_parts(message)]
        pairs, missing, extra = align(offers, [s for s in stops if s[4] == number])
        for offer, stop in pairs:
            if offer[3] != stop[1]:
                report.fail("offers", f"{name} message {number}: stop {stop[0]} offered "
                            f"{stop[1]!r}, Python's name is {offer[3]!r}")
            if stop[2] in ("deleted", "saved"):
                removals[id(offer[1])] = (offer, stop)
        for offer in missing:
            report.fail("offers", f"{name} message {number}: {offer[3]!r} "
                        f"({offer[1].get_content_type()}) not offered")
        for stop in extra:
            report.fail("offers", f"{name} message {number}: stop {stop[0]} offered {stop[1]!r}, "
                        "which Python does not see as an attachment")
    for stop in stops:
        if not 1 <= stop[4] <= len(parsed):
            report.fail("offers", f"{name}: stop {stop[0]} ({stop[1]!r}) in message {stop[4]}, "
                        f"the file has {len(parsed)}")
    return removals


def check_detached(report, name, removals):
    for (number, part, _, offer_name), (index, _, action, path, _) in removals.values():
        if action != "saved":
            continue
        if not os.path.exists(path):
            report.fail("detached", f"{name} message {number}: {offer_name!r} (stop {index}) "
                        f"was not saved to {path}")
            continue
        saved = open(path, "rb").read()
        expected = oracle.expected_detached(part)
        if saved not in expected:
            cte = part.get("Content-Transfer-Encoding", "7bit").strip().lower()
            report.fail("detached", f"{name} message {number}: {offer_name!r} ({cte}) saved as "
                        f"{len(saved)} bytes, Python decodes {len(expected[0])} bytes"
                        f"{first_difference(saved, expected[0])}")


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"; first difference at byte {i}: {a[i:i + 24]!r} / {b[i:i + 24]!r}"
    return "; one is a prefix of the other"


def listing_line(entry):
    (_, _, _, offer_name), (_, _, action, path, _) = entry
    if action == "deleted":
        return f'Attachment "{offer_name}" was deleted'
    written = os.path.basename(path)
    also = "" if written == offer_name else f' as "{written}"'
    return (f'Attachment "{offer_name}" was saved in: {os.path.dirname(path)}/{also}'
            " and removed from mail")


def is_listing(part):
    return oracle.attachment_name(part) == TRACER


def check_listing(report, where, listing, entries, single_part=False):
    lines = [listing_line(e) for e in entries]
    raw = listing.get_payload(decode=True) or b""
    text = raw.decode("utf-8", "replace").replace("\r\n", "\n")
    expected = "Detached/Deleted attachments:\n\n" + "\n".join(lines) + "\n"
    if (text.rstrip("\n") if single_part else text) != (
            expected.rstrip("\n") if single_part else expected):
        report.fail("removal", f"{where}: the listing reads {text!r}, expected {expected!r}")
    if not all(line.isascii() for line in lines):
        ctype = listing.get("Content-Type", "")
        if "utf-8" not in ctype.lower() or "8bit" not in listing.get(
                "Content-Transfer-Encoding", "").lower():
            report.fail("removal", f"{where}: a listing with non-ASCII names is declared "
                        f"{ctype!r} / {listing.get('Content-Transfer-Encoding')!r}, "
                        "expected charset=UTF-8 and 8bit")


def compare(report, where, old, new, removals):
    """Every part of `old` that was not removed is unchanged in `new`."""
    if id(old) in removals:  # a single-part message that is itself the attachment
        kept = [(k, v) for k, v in old.items() if k.lower() not in (
            "content-type", "content-transfer-encoding", "content-disposition")]
        new_kept = [(k, v) for k, v in new.items() if k.lower() not in (
            "content-type", "content-transfer-encoding", "content-disposition")]
        if kept != new_kept:
            report.fail("removal", f"{where}: header lines other than the content lines "
                        "changed with the removal of the message's own file")
        if not is_listing(new):
            report.fail("removal", f"{where}: the removed single-part file's message is not a "
                        f"{TRACER} part (Content-Type {new.get('Content-Type')!r})")
        else:
            check_listing(report, where, new, [removals[id(old)]], single_part=True)
        return
    if old.items() != new.items():
        differing = [k for (k, v) in old.items() if (k, v) not in new.items()]
        report.fail("removal", f"{where}: header lines differ ({', '.join(differing) or 'order'}"
                    f"; new file has {len(new.items())} lines, mail {len(old.items())})")
        return
    if old.is_multipart() != new.is_multipart():
        report.fail("removal", f"{where}: Python reads the new part as "
                    f"{'multipart' if new.is_multipart() else 'single part'}, the mail's not")
        return
    if not old.is_multipart():
        if oracle.raw_body(old) != oracle.raw_body(new):
            a, b = oracle.raw_body(old), oracle.raw_body(new)
            report.fail("removal", f"{where}: body differs ({len(b)} bytes, mail {len(a)})"
                        f"{first_difference(b, a)}")
        return
    old_children, new_children = old.get_payload(), new.get_payload()
    if old.get_content_type() == "message/rfc822":
        compare(report, where + " > forwarded", old_children[0], new_children[0], removals)
        return
    if (old.preamble or "") != (new.preamble or ""):
        report.fail("removal", f"{where}: the preamble differs")
    removed = [removals[id(c)] for c in old_children if id(c) in removals]
    kept = [c for c in old_children if id(c) not in removals]
    listings = [i for i, c in enumerate(new_children) if is_listing(c)]
    got = [c for c in new_children if not is_listing(c)]
    if len(kept) != len(got):
        report.fail("removal", f"{where} ({old.get_content_type()}): {len(got)} parts besides "
                    f"listings, expected {len(kept)} ({len(removed)} of {len(old_children)} "
                    "removed)")
        return
    for n, (a, b) in enumerate(zip(kept, got), 1):
        compare(report, f"{where} > part {n}", a, b, removals)
    if not removed:
        if listings:
            report.fail("removal", f"{where}: a listing in a multipart without removals")
        return
    if len(listings) != 1:
        report.fail("removal", f"{where} ({old.get_content_type()}): {len(listings)} listings "
                    f"for {len(removed)} removed attachments, expected one")
        return
    forwarded = [i for i, c in enumerate(new_children) if c.get_content_type() == "message/rfc822"]
    places = {len(new_children) - 1} | ({forwarded[0] - 1} if forwarded else set())
    if listings[0] not in places:
        report.fail("removal", f"{where}: the listing is part {listings[0] + 1} of "
                    f"{len(new_children)}, expected last or before the forwarded mail")
    check_listing(report, where, new_children[listings[0]], removed)


def check_removal(report, name, messages, parsed, new, removals):
    kept = [(m, p) for (_, m), p in zip(messages, parsed) if not oracle.is_expunged(m)]
    new_messages = oracle.split_mbox(new)
    if len(new_messages) != len(kept):
        report.fail("removal", f"{name}: new file has {len(new_messages)} messages, expected "
                    f"{len(kept)} ({len(messages) - len(kept)} of {len(messages)} expunged)")
        return
    numbers = [n for n, (_, m) in enumerate(messages, 1) if not oracle.is_expunged(m)]
    for number, (_, old), (_, new_bytes) in zip(numbers, kept, new_messages):
        compare(report, f"{name} message {number}", old, oracle.parse(new_bytes), removals)


def check_keep(report, name, data, messages, new):
    expected = b"".join(chunk for chunk, message in messages if not oracle.is_expunged(message))
    if new == expected:
        return
    at = next((i for i, (a, b) in enumerate(zip(new, expected)) if a != b),
              min(len(new), len(expected)))
    number, end = 0, 0
    for chunk, message in messages:
        if not oracle.is_expunged(message):
            number, end = number + 1, end + len(chunk)
            if end > at:
                break
    line = expected[:at].count(b"\n") + 1
    report.fail("keep", f"{name}: new file differs from the mail minus expunged messages at byte "
                f"{at} (line {line} of the expected file, kept message {number}): new "
                f"{new[at:at + 40]!r}, expected {expected[at:at + 40]!r}; sizes {len(new)} / "
                f"{len(expected)}")


def check_case(args, report, case):
    style, line_ends, separator, seed, extra = case
    name = f"{style}-{line_ends}-{separator}-{seed}"
    work = os.path.join(args.workdir, name)
    os.makedirs(work, exist_ok=True)
    mail = os.path.join(work, "Inbox.mbox")
    subprocess.run([sys.executable, args.mailgen, "--messages", str(args.messages), "--seed",
                    str(seed), "--style", style, "--line-ends", line_ends, "--separator",
                    separator, "--attachment-size", "1:6K", "--expunged", "0.25", "--forwarded",
                    "0.4", *extra, "--quiet", "-o", mail], check=True)
    data = open(mail, "rb").read()
    messages = oracle.split_mbox(data)
    parsed = [oracle.parse(m) for _, m in messages]

    result, stops, mails, new = run_driver(args, mail, work, keep=False)
    if result.returncode != 0:
        report.fail("driver", f"{name}: driver exited {result.returncode} removing: "
                    f"{result.stderr.decode(errors='replace')[-300:]}")
    check_headers(report, name, messages, mails)
    removals = check_offers(report, name, messages, parsed, stops)
    check_detached(report, name, removals)
    check_removal(report, name, messages, parsed, new, removals)

    result, _, _, new = run_driver(args, mail, work, keep=True)
    if result.returncode != 0:
        report.fail("driver", f"{name}: driver exited {result.returncode} keeping: "
                    f"{result.stderr.decode(errors='replace')[-300:]}")
    check_keep(report, name, data, messages, new)
    offered = sum(len(oracle.offered_parts(p)) for (_, m), p in zip(messages, parsed)
                  if not oracle.is_expunged(m))
    print(f"{name}: {len(messages)} messages, {offered} attachments, {len(stops)} stops")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--mailgen", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--messages", type=int, default=14)
    parser.add_argument("--only", help="run only the cases whose name contains this text")
    args = parser.parse_args()
    report = Report()
    for case in CASES:
        if args.only and args.only not in f"{case[0]}-{case[1]}-{case[2]}-{case[3]}":
            continue
        check_case(args, report, case)
    report.print()
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
