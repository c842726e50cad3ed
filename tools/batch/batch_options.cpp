/*
 * Turns the arguments of vantrel-batch into a BatchOptions, a request for help or the version, or
 * a usage error. Each option is a row of kOptions: its name, how many values follow and a function
 * that stores them. ParseCommandLine walks the arguments once, finds the row with RowOf, hands it
 * its values and collects everything else as operands; Parse carries between rows and loop what
 * the options alone cannot tell. CombinationProblem judges the options together only after the
 * last argument, so those rules do not depend on the order they were given in.
 */
#include "batch_options.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "ascii_text.h"
#include "attachment_filter.h"
#include "imap_address.h"
#include "job_options.h"
#include "message_filter.h"

namespace vantrel::batch {

// The text is one literal made of adjacent pieces, which the compiler joins without adding
// anything: a piece lacking its \n runs into the next. Nothing ties it to kOptions, so an option
// added or changed there must be changed here by hand, and its defaults with it. The pointer is to
// static storage and stays valid for the whole run.
const char* UsageText() {
  return "Usage: vantrel-batch [--list | --keep | --delete | --detach DIR | --decisions FILE]\n"
         "                     [--larger-than KB] [--ext LIST] [--older-than AGE]\n"
         "                     [--before YYYY-MM-DD] [--from TEXT] [--to TEXT] [--dry-run]\n"
         "                     [--keep-inline] [--save-once]\n"
         "                     [--name-template TEMPLATE] [--manifest-csv]\n"
         "                     [--placeholders thunderbird|listing]\n"
         "                     [--jobs N] [--replace [--backup DIR]] [--quiet]\n"
         "                     MAILFILE|FOLDER...\n"
         "       vantrel-batch [mode and filters] [--backup DIR] [--ca-file FILE]\n"
         "                     [--password-command CMD | --oauth2-token-command CMD |\n"
         "                      --admin-user NAME --admin-password-file FILE |\n"
         "                      --admin-user NAME --admin-password-command CMD]\n"
         "                     [--expunge] imaps://USER@HOST[:PORT]/FOLDER...\n"
         "       vantrel-batch [mode and filters] [--backup DIR] [--expunge]\n"
         "                     --account NAME [FOLDER...]\n"
         "       vantrel-batch --restore-backup BACKUP STORE\n"
         "       vantrel-batch --restore DIR [--replace [--backup DIR]] STORE...\n"
         "       vantrel-batch --relink OLD NEW [--replace [--backup DIR]] STORE...\n"
         "       vantrel-batch [mode and filters] --accounts FILE [--index N]\n"
         "                     [--report-json DIR] [MAILBOX...]\n"
         "       vantrel-batch --summarise DIR [--accounts FILE] [--report-json FILE]\n"
         "\n"
         "Copies each mbox mail file into the mail file's path with \".new\" in place of its\n"
         "extension, leaving out expunged messages and deciding on every attachment without\n"
         "asking. The mail file itself is never written. In a FOLDER every mail file below it\n"
         "is processed: a file whose first line is a message separator; .msf, .dat, .json and\n"
         "\".new\" files, and what vantrel-batch wrote itself, are skipped.\n"
         "A FOLDER may also be, or hold, mail folders of a file per message: Maildir (new/ with\n"
         "cur/ or tmp/, with Maildir++ and nested subfolders), MH (numbered files) and folders\n"
         "of messages exported as .eml files. Each is copied into NAME.new beside the outermost\n"
         "one, the same kind with the same names and flags; unchanged messages are linked.\n"
         "Messages flagged as trashed are left as they are, and messages a mail program moves\n"
         "or deletes during the run for the next run.\n"
         "A Maildir that mbsync or offlineimap keeps in step with a server (,U= names,\n"
         ".uidvalidity, their configuration) is told of first: their next sync replaces the\n"
         "server's copies of the changed messages. Its copy holds the tool's state files and\n"
         "the changed messages under new names, so that it syncs as --replace once in place.\n"
         "\n"
         "  --keep              keep every attachment (the default)\n"
         "  --delete            delete the matching attachments\n"
         "  --detach DIR        save the matching attachments into DIR (created if missing)\n"
         "                      and remove them; an existing file is never overwritten:\n"
         "                      \" (2)\", \" (3)\" ... go before the name's last extension.\n"
         "                      With several mail files, each has its own folder below DIR:\n"
         "                      its path relative to the FOLDER given\n"
         "  --name-template TEMPLATE\n"
         "                      with --detach: the path of each file below DIR, made of\n"
         "                      the fields {date} (the message's, local time, as\n"
         "                      YYYY-MM-DD), {date:FORMAT} (strftime's FORMAT), {from}\n"
         "                      (the sender's address), {fromname} (the sender's name, else\n"
         "                      the address), {subject}, {folder} (the mail store's folder),\n"
         "                      {name} (the attachment's name) and {ext} (its extension),\n"
         "                      \"/\" between folders: {date:%Y}/{from}/{name}. Each name is\n"
         "                      made safe for Windows, macOS and FAT disks\n"
         "  --manifest-csv      with --detach: besides vantrel-manifest.jsonl, the line\n"
         "                      per saved file each run appends in DIR, write the same\n"
         "                      rows in vantrel-manifest.csv\n"
         "  --placeholders thunderbird\n"
         "                      in place of each removed attachment, the part Thunderbird\n"
         "                      leaves when it detaches or deletes one (Thunderbird then\n"
         "                      opens a detached file from the mail), instead of the listing\n"
         "                      RemovedAttachments.txt (listing, the default)\n"
         "  --save-once         with --detach: a file whose bytes equal a file saved before\n"
         "                      in the run (of the same mail file), or the file of its\n"
         "                      name already in DIR, is not kept twice; the listing in the\n"
         "                      mail names the file that holds it\n"
         "  --decisions FILE    one line per attachment, in order: keep, delete or\n"
         "                      detach PATH; missing lines at the end mean keep (one\n"
         "                      mail file only)\n"
         "  --list              write nothing; print one tab-separated row per attachment\n"
         "  --larger-than KB    match attachments whose size in the mail file is above KB\n"
         "                      (units of 1000 bytes, as the window shows it)\n"
         "  --ext LIST          match attachments whose name ends in one of the\n"
         "                      comma-separated extensions (case ignored); a forwarded\n"
         "                      mail (eml) and a winmail.dat (dat) match whole only by\n"
         "                      their own, else the files inside them are matched\n"
         "  --older-than AGE    match attachments of messages dated more than AGE ago: a\n"
         "                      number with d (days, the default), w, m (months) or y\n"
         "  --before YYYY-MM-DD match attachments of messages dated before that day\n"
         "                      (local time); a message without a readable date matches\n"
         "                      neither of these\n"
         "  --from TEXT         match attachments of messages whose sender holds TEXT\n"
         "                      (letter case ignored)\n"
         "  --to TEXT           the same by the recipient\n"
         "  --keep-inline       keep what a mail reader shows inside the message: the\n"
         "                      pictures an HTML text names (cid:) in its multipart/related,\n"
         "                      and images whose Content-Disposition is inline\n"
         "  --dry-run           with --delete or --detach: decide as the run would and write\n"
         "                      nothing; a table tells what would be removed per mail file,\n"
         "                      the bytes it would free and the largest attachments\n"
         "  --jobs N            process N mail files at once (default: one per processor);\n"
         "                      the output stays in the order of the files. Run as root,\n"
         "                      each mail file or folder of another user is processed by a\n"
         "                      process of its own that has become that user for good (N\n"
         "                      of them at once): what it writes is the user's, with the\n"
         "                      original's permissions, and reaches no further than the\n"
         "                      user could. Where the user cannot write (a spool such as\n"
         "                      /var/mail, a --backup or --detach folder of root's), root\n"
         "                      makes the file or folder, never through a link, gives it\n"
         "                      to the user, and with --replace puts a spooled file in\n"
         "                      place\n"
         "  --replace           once a mail file's run has completed without error, put the\n"
         "                      new file in its place: the original (and a Thunderbird index\n"
         "                      NAME.msf beside it) is moved into the backup folder, never\n"
         "                      deleted. In a mail folder, each changed message in turn, the\n"
         "                      new one under a new name with the same flags (MH: the same\n"
         "                      number). Refused while Thunderbird uses the profile\n"
         "  --backup DIR        the backup folder of --replace (default: a folder\n"
         "                      \"Vantrel backup YYYY-MM-DD\" beside each MAILFILE or FOLDER)\n"
         "  --quiet             no progress and no summary on standard error\n"
         "\n"
         "IMAP servers: imaps://USER@HOST[:PORT]/FOLDER (imap:// only with STARTTLS); a\n"
         "FOLDER ending in \"/\" or \"/*\" means it and every folder below it, a FOLDER \"*\"\n"
         "every folder of the account, none INBOX. Each changed message is downloaded, walked,\n"
         "appended to the backup mbox USER@HOST/FOLDER.mbox (below --backup DIR, default\n"
         "$XDG_STATE_HOME/vantrel, that is ~/.local/state/vantrel), appended anew with its\n"
         "flags and date and a field X-Vantrel-Replaces that names its original, and only then\n"
         "is the original deleted. A rerun, from anywhere, finishes what a cut run left by that\n"
         "field. One run at a time works on a folder. --list opens the folder read-only and\n"
         "downloads nothing.\n"
         "  --password-command CMD      the password is the first line CMD prints; else\n"
         "                              VANTREL_IMAP_PASSWORD, else a prompt on the terminal\n"
         "  --oauth2-token-command CMD  log in with the OAuth 2 token CMD prints (XOAUTH2)\n"
         "  --admin-user NAME           log in as the administrator NAME for the address's\n"
         "                              USER (SASL PLAIN, USER the authorization identity);\n"
         "                              without it an address USER*ADMIN@HOST is a\n"
         "                              master-user login as the server names it\n"
         "  --admin-password-file FILE  the administrator's password is the first line of\n"
         "                              FILE, which must be yours and readable by you alone\n"
         "  --admin-password-command CMD\n"
         "                              the administrator's password is the first line CMD\n"
         "                              prints (never VANTREL_IMAP_PASSWORD or a prompt)\n"
         "  --account NAME              the account NAME set up in the window's Accounts: its\n"
         "                              server, and its password or sign-in from the system's\n"
         "                              keyring; the operands are its folders (none: those\n"
         "                              picked there, else INBOX). Only in the build with\n"
         "                              the window\n"
         "  --ca-file FILE              trust the certificate authorities in FILE instead of\n"
         "                              the system's\n"
         "  --expunge                   on a server without UIDPLUS, EXPUNGE the originals\n"
         "                              when no other message of the folder is marked deleted\n"
         "  --jobs N                    up to N connections, a folder on each (default 1)\n"
         "  --wait                      wait for a folder or mailbox another run works on,\n"
         "                              instead of leaving it\n"
         "  --throttle-wait SECONDS     how long in all to wait for a server that throttles\n"
         "                              the run (too many connections, try later), in waits\n"
         "                              that double; then exit 75 (default 60; 0: no wait)\n"
         "\n"
         "  --restore-backup BACKUP STORE\n"
         "                      put the originals a --replace or an IMAP run left in BACKUP\n"
         "                      back in place of their cleaned messages in STORE (a mail\n"
         "                      file, Maildir, MH folder or imaps:// folder; for IMAP the\n"
         "                      backup mbox USER@HOST/FOLDER.mbox). A cleaned message changed\n"
         "                      since the run is left and told; mail that arrived since stays\n"
         "  --restore DIR STORE...\n"
         "                      put the files detached into DIR back into the messages of each\n"
         "                      STORE (mail files, Maildir and MH folders as for the modes, and\n"
         "                      imaps:// folders one at a time): each part the listing\n"
         "                      RemovedAttachments.txt or a Thunderbird part names is found in\n"
         "                      DIR's vantrel-manifest.jsonl and its file checked by its size and\n"
         "                      SHA-256. A part the manifest marks exact comes back byte for "
         "byte,\n"
         "                      any other with a fresh base64 encoding (told); a file missing or\n"
         "                      changed leaves its message as it is (told, exit status 3). A part\n"
         "                      Thunderbird detached itself comes back unverified (told). Writes\n"
         "                      NAME.new unless --replace is given; on IMAP the cleaned message\n"
         "                      goes into the backup mbox USER@HOST/FOLDER.before-restore.mbox\n"
         "                      and the restored one takes its place as in a run\n"
         "  --message-id ID     with --restore or --relink: only the message whose Message-ID is\n"
         "                      ID (as the manifest's message_id gives it, <...> included)\n"
         "  --relink OLD NEW STORE...\n"
         "                      after the detach folder moved from OLD to NEW: the folders the\n"
         "                      listings name and the file:// addresses of Thunderbird's parts\n"
         "                      that lie in OLD are made NEW's; nothing else changes. Writes\n"
         "                      NAME.new unless --replace is given\n"
         "\n"
         "One job per mailbox, for an administrator's engine (GNU parallel, a Kubernetes\n"
         "Indexed Job):\n"
         "  --accounts FILE     one mailbox a line (an address or a path); blank lines and\n"
         "                      lines beginning with # are skipped. Each MAILBOX given and\n"
         "                      each line is run in turn as a job of its own\n"
         "  --index N           only mailbox N of FILE, counted from 0 without the skipped\n"
         "                      lines (default: $JOB_COMPLETION_INDEX where it is set)\n"
         "  --report-json FILE  the mailbox's result as a JSON object; with --accounts FILE\n"
         "                      names a folder, with one NAME.json per mailbox\n"
         "  --summarise DIR     the summary of the reports in DIR: totals per outcome, the\n"
         "                      mailboxes to run again or to look at (with --accounts, also\n"
         "                      those without a report)\n"
         "  --help, --version\n"
         "\n"
         "Attachments that do not match all the filters given are kept. Exit status, the worst of "
         "all\n"
         "mail files: 0 done; 1 usage error; 2 a mail file could not be processed (or\n"
         "--replace was refused); 3 done, but some attachments could not be detached and\n"
         "were kept; 4 done, but a mail file was not replaced (its new file is beside it),\n"
         "or an IMAP folder was stopped part-way for a cause not among these two:\n"
         "75 retry later: a server or folder busy, a connection cut or refused, a server\n"
         "throttling: run again later to finish; 76 needs a person: a login refused, no\n"
         "password, a folder not found or its quota full: mend that, then run again.\n";
}

namespace {

// One parse under way: the options so far, and what the rows tell the loop and the checks
// after it besides them.
struct Parse {
  // Refers to the result ParseCommandLine returns, so a row writes straight into it; a Parse must
  // not outlive that call.
  ParsedCommandLine& parsed;
  // Set by any mode, --keep included. options.mode cannot replace it, since it holds a mode even
  // when none was given, and --restore, --relink and --restore-backup refuse a mode that was.
  bool modeGiven = false;
  // Once "--" was read, a name such as "-old.mbox" is an operand instead of an unknown option.
  bool optionsEnded = false;
  bool stop = false;  // --help and --version: the rest is not read
};

using Values = std::span<const std::string>;
// What an option does with its values: "" when it took them, else why they are refused.
using Apply = std::string (*)(Parse&, Values);

// What the loop must know of an option before it calls its function. `apply` is a plain function
// pointer, so the lambdas of the table can capture nothing and reach all state through Parse.
struct OptionRow {
  std::string_view name;
  std::string_view alias;  // "" when it has none
  int values;              // how many values follow it
  bool emptyRefused;       // an empty value is refused as a missing one
  // nullptr only in rows without values, where no refusal can read it; a row with values needs a
  // text, for `fail` makes a std::string of it.
  const char* missing;     // the refusal when a value is missing
  Apply apply;
};

const std::string kOneMode =
    "only one of --list, --keep, --delete, --detach and --decisions may be given";

std::string SetMode(Parse& p, BatchMode mode) {
  // The first mode stands and any second is refused, the same one given twice included: "--keep
  // --keep" is an error. The refusal comes before anything is changed, so callers must store their
  // own value only when the answer is empty.
  if (p.modeGiven) return kOneMode;
  p.modeGiven = true;
  p.parsed.options.mode = mode;
  return "";
}

// A row whose one value is kept as it stands in the field `Field` of the options.
template <std::string BatchOptions::*Field>
std::string Keep(Parse& p, Values v) {
  // v[0] is there because ParseCommandLine hands over exactly the number of values in the row; a
  // row that uses this must therefore say 1. Given again, the option overwrites the earlier value.
  // The field is a template argument so that each instance is a plain function that fits `apply`.
  p.parsed.options.*Field = v[0];
  return "";
}

// Its rows take no value, and no option turns the field off again, so repeating one changes
// nothing.
template <bool BatchOptions::*Field>
std::string Set(Parse& p, Values) {
  p.parsed.options.*Field = true;
  return "";
}

// --older-than and --before together: the earlier moment.
std::string DatedBefore(Parse& p, std::int64_t moment) {
  std::optional<std::int64_t>& before = p.parsed.options.datedBefore;
  // value_or(moment) makes the first date compare with itself and so stand. With 500 stored, 300
  // replaces it and 700 does not: what is dated before the smaller moment is dated before both.
  before = std::min(before.value_or(moment), moment);
  return "";
}

using O = BatchOptions;

// Every option, in the order of --help; an option given twice counts as its last, but for
// the modes (one of them) and the dates (the earlier).
const OptionRow kOptions[] = {
    {"--", "", 0, false, nullptr,
     [](Parse& p, Values) -> std::string {
       // Only the flag changes here. The loop tests it before it looks for options, so a second
       // "--" is already an operand.
       p.optionsEnded = true;
       return "";
     }},
    {"--keep", "", 0, false, nullptr, [](Parse& p, Values) { return SetMode(p, BatchMode::Keep); }},
    {"--delete", "", 0, false, nullptr,
     [](Parse& p, Values) { return SetMode(p, BatchMode::Delete); }},
    {"--detach", "", 1, true, "--detach needs a path",
     [](Parse& p, Values v) {
       // The folder is stored only once the mode is accepted; after --delete, this returns the
       // refusal with detachFolder as it was.
       std::string problem = SetMode(p, BatchMode::Detach);
       if (problem.empty()) p.parsed.options.detachFolder = v[0];
       return problem;
     }},
    {"--name-template", "", 1, false, "--name-template needs a template such as {date:%Y}/{name}",
     [](Parse& p, Values v) {
       std::string error;
       // An empty optional means the template was refused, with `error` as the text for the user.
       // An empty template is not stopped as a missing value and comes this far too.
       p.parsed.options.nameTemplate = NameTemplate::Parse(v[0], error);
       return p.parsed.options.nameTemplate ? std::string() : error;
     }},
    {"--manifest-csv", "", 0, false, nullptr, Set<&O::manifestCsv>},
    {"--placeholders", "", 1, true, "--placeholders needs thunderbird or listing",
     [](Parse& p, Values v) -> std::string {
       // Compared letter for letter: "Thunderbird" is refused. Any other word must be stopped
       // here, for the assignment below would take it as listing.
       if (v[0] != "thunderbird" && v[0] != "listing")
         return "--placeholders needs thunderbird or listing";
       // Assigned either way, so that a later "listing" takes back an earlier "thunderbird".
       p.parsed.options.thunderbirdParts = v[0] == "thunderbird";
       return "";
     }},
    {"--save-once", "", 0, false, nullptr, Set<&O::saveOnce>},
    {"--decisions", "", 1, true, "--decisions needs a path",
     [](Parse& p, Values v) {
       std::string problem = SetMode(p, BatchMode::Decisions);
       if (problem.empty()) p.parsed.options.decisionsFile = v[0];
       return problem;
     }},
    {"--list", "", 0, false, nullptr, [](Parse& p, Values) { return SetMode(p, BatchMode::List); }},
    {"--larger-than", "", 1, false, "--larger-than needs a number of KB",
     [](Parse& p, Values v) -> std::string {
       // The field is overwritten before the test, but a number that cannot be read ends the parse
       // with the error, so its emptiness is never taken for a run without this filter.
       p.parsed.options.largerThanKB = ParseKilobytes(v[0]);
       if (!p.parsed.options.largerThanKB)
         return "--larger-than needs a whole number of KB, not \"" + v[0] + "\"";
       return "";
     }},
    {"--ext", "", 1, false, "--ext needs a comma-separated list of extensions",
     [](Parse& p, Values v) -> std::string {
       p.parsed.options.lastExtensions = SplitLastExtensions(v[0]);
       // An empty list stands for no --ext given, so a value that yields none must be refused: let
       // through, it would drop the filter and match more attachments, not fewer.
       if (p.parsed.options.lastExtensions.empty())
         return "--ext needs a comma-separated list of extensions";
       return "";
     }},
    {"--older-than", "", 1, false, "--older-than needs an age such as 90d",
     [](Parse& p, Values v) -> std::string {
       const std::optional<Age> age = ParseAge(v[0]);
       if (!age) return "--older-than needs a number with d, w, m or y, not \"" + v[0] + "\"";
       // The moment is fixed here, while the options are read: a run that goes on for hours uses
       // the same limit from start to end.
       return DatedBefore(p, MomentBefore(NowLocalMinute(), *age));
     }},
    {"--before", "", 1, false, "--before needs a day",
     [](Parse& p, Values v) -> std::string {
       const std::optional<std::int64_t> day = ParseDay(v[0]);
       if (!day) return "--before needs a day as YYYY-MM-DD, not \"" + v[0] + "\"";
       // A day and an age both become a moment on one scale, so either option may come first or
       // both be given.
       return DatedBefore(p, *day);
     }},
    {"--from", "", 1, true, "--from needs a text", Keep<&O::senderPiece>},
    {"--to", "", 1, true, "--to needs a text", Keep<&O::recipientPiece>},
    {"--keep-inline", "", 0, false, nullptr, Set<&O::keepInline>},
    {"--dry-run", "", 0, false, nullptr, Set<&O::dryRun>},
    {"--jobs", "", 1, false, "--jobs needs a number of mail files",
     [](Parse& p, Values v) -> std::string {
       const int jobs = ParseIndex(v[0]);
       // ParseIndex gives a negative number for what is no number, so this one test refuses "x"
       // and 0 alike.
       if (jobs < 1) return "--jobs needs a whole number of at least 1, not \"" + v[0] + "\"";
       p.parsed.options.jobs = jobs;
       return "";
     }},
    {"--replace", "", 0, false, nullptr, Set<&O::replace>},
    {"--backup", "", 1, true, "--backup needs a path", Keep<&O::backupFolder>},
    {"--quiet", "", 0, false, nullptr, Set<&O::quiet>},
    {"--password-command", "", 1, true, "--password-command needs a value",
     Keep<&O::passwordCommand>},
    {"--oauth2-token-command", "", 1, true, "--oauth2-token-command needs a value",
     Keep<&O::oauth2TokenCommand>},
    {"--admin-user", "", 1, true, "--admin-user needs a value", Keep<&O::adminUser>},
    {"--admin-password-file", "", 1, true, "--admin-password-file needs a value",
     Keep<&O::adminPasswordFile>},
    {"--admin-password-command", "", 1, true, "--admin-password-command needs a value",
     Keep<&O::adminPasswordCommand>},
    {"--account", "", 1, true, "--account needs the name of an account", Keep<&O::account>},
    {"--ca-file", "", 1, true, "--ca-file needs a value", Keep<&O::caFile>},
    {"--expunge", "", 0, false, nullptr, Set<&O::expunge>},
    {"--wait", "", 0, false, nullptr, Set<&O::waitForLock>},
    {"--throttle-wait", "", 1, true, "--throttle-wait needs a number of seconds",
     [](Parse& p, Values v) -> std::string {
       const int seconds = ParseIndex(v[0]);
       // 0 is allowed here, unlike for --jobs: it means no wait.
       if (seconds < 0)
         return "--throttle-wait needs a whole number of seconds, not \"" + v[0] + "\"";
       p.parsed.options.throttleWaitSeconds = seconds;
       return "";
     }},
    {"--restore-backup", "", 1, true, "--restore-backup needs the backup's path",
     Keep<&O::restoreBackup>},
    {"--restore", "", 1, true, "--restore needs the folder the files were detached into",
     Keep<&O::restoreFolder>},
    {"--message-id", "", 1, true, "--message-id needs a Message-ID such as <1234@example.org>",
     Keep<&O::onlyMessageId>},
    {"--relink", "", 2, true, "--relink needs the folder's old and new paths",
     [](Parse& p, Values v) -> std::string {
       // The one row with two values. The loop takes both or refuses the option, so OLD is never
       // stored without NEW, and CombinationProblem can tell from relinkFrom alone whether
       // --relink was given.
       p.parsed.options.relinkFrom = v[0];
       p.parsed.options.relinkTo = v[1];
       return "";
     }},
    {"--accounts", "", 1, true, "--accounts needs a path", Keep<&O::accountsFile>},
    {"--index", "", 1, true, "--index needs a line number, from 0",
     [](Parse& p, Values v) -> std::string {
       const int index = ParseIndex(v[0]);
       // 0 is the first mailbox, so only a negative answer is refused. Whether the list has that
       // many lines is found out only when it is read, in MailboxesOf.
       if (index < 0) return "--index needs a line number, from 0, not \"" + v[0] + "\"";
       p.parsed.options.index = index;
       return "";
     }},
    {"--report-json", "", 1, true, "--report-json needs a path", Keep<&O::reportJson>},
    {"--summarise", "", 1, true, "--summarise needs a path", Keep<&O::summariseFolder>},
    {"--help", "-h", 0, false, nullptr,
     [](Parse& p, Values) -> std::string {
       // What stands before --help was already applied, so an error there is told instead of the
       // help; what follows is not even looked at, and the rules of CombinationProblem do not
       // apply.
       p.parsed.action = ParsedCommandLine::Action::Help;
       p.stop = true;
       return "";
     }},
    {"--version", "", 0, false, nullptr,
     [](Parse& p, Values) -> std::string {
       p.parsed.action = ParsedCommandLine::Action::Version;
       p.stop = true;
       return "";
     }},
};

// Looks for the whole argument, neither a prefix nor a name with its value attached: "--jobs=4"
// and "--del" find no row and end as unknown options. The table is searched from its top, so if
// two rows shared a name, the first would win. The pointer is into the static table and needs no
// freeing.
const OptionRow* RowOf(std::string_view arg) {
  for (const OptionRow& row : kOptions)
    if (arg == row.name || (!row.alias.empty() && arg == row.alias)) return &row;
  return nullptr;
}

// What the options given say wrong together, "" when nothing.
std::string CombinationProblem(const BatchOptions& options, bool modeGiven,
                               const std::vector<std::string>& operands) {
  // The checks run from top to bottom and the first that fails gives the text, so later ones may
  // count on what earlier ones have ruled out. The operands come as a parameter of their own
  // because options.paths is not filled yet.
  if (std::string problem = JobOptionsProblem(options, operands); !problem.empty()) return problem;
  if (!options.account.empty()) {
    // Below this block an account can be taken to stand alone: no account list, no backup to
    // restore and no other login is left beside it.
    if (!options.accountsFile.empty() || !options.restoreBackup.empty())
      return "--account goes without --accounts and --restore-backup";
    if (!options.passwordCommand.empty() || !options.oauth2TokenCommand.empty() ||
        !options.adminUser.empty() || !options.adminPasswordFile.empty() ||
        !options.adminPasswordCommand.empty())
      return "--account logs in as the account does: no --password-command, "
             "--oauth2-token-command or --admin-* with it";
    // The saved account already names the server, so an address among its folders would name a
    // second one.
    for (const std::string& folder : operands)
      if (imap::LooksLikeImapAddress(folder))
        return "with --account the operands are the account's folders, not " + folder;
  }
  // --accounts, --summarise and --account each name the work by themselves, so operands may be
  // missing with any of them.
  if (operands.empty() && options.accountsFile.empty() && options.summariseFolder.empty() &&
      options.account.empty())
    return "no MAILFILE or FOLDER given";
  // The size is compared with 1, not just tested against many: the check above lets a line without
  // operands through when an account list or a summary is named.
  if (!options.restoreBackup.empty() && operands.size() != 1)
    return "--restore-backup takes the backup and one STORE";
  // modeGiven is asked because options.mode holds a value in any case; an explicit --keep is
  // refused here too.
  if (!options.restoreBackup.empty() && (modeGiven || options.replace || options.dryRun))
    return "--restore-backup goes without a mode, --replace and --dry-run";
  if (!options.restoreFolder.empty() && !options.relinkFrom.empty())
    return "--restore and --relink go one at a time";
  // Both walk each message with a transform of their own, in place of a mode's decisions.
  const bool transforms = !options.restoreFolder.empty() || !options.relinkFrom.empty();
  // --restore with --relink was refused just above, so an empty restoreFolder leaves --relink. The
  // name means something only when `transforms` is true.
  const std::string transformName = options.restoreFolder.empty() ? "--relink" : "--restore";
  // These options steer how a mode picks and removes attachments, which neither walk does. Taken
  // in silence, a filter would seem to limit what is restored or relinked; --message-id is what
  // does that.
  if (transforms &&
      (modeGiven || options.dryRun || !options.restoreBackup.empty() || options.nameTemplate ||
       options.manifestCsv || options.saveOnce || options.thunderbirdParts ||
       options.largerThanKB || !options.lastExtensions.empty() || options.datedBefore ||
       !options.senderPiece.empty() || !options.recipientPiece.empty()))
    return transformName + " goes without a mode, filters, --dry-run and the options of detaching";
  if (!transforms && !options.onlyMessageId.empty())
    return "--message-id goes with --restore or --relink";
  // One address among several paths is enough for the refusal. --restore has no such rule: it
  // takes IMAP folders too.
  if (!options.relinkFrom.empty() &&
      std::any_of(operands.begin(), operands.end(),
                  [](const std::string& p) { return imap::LooksLikeImapAddress(p); }))
    return "--relink takes mail files, Maildir and MH folders; not an IMAP server";
  // From here to --dry-run the value of options.mode counts and not whether it was given, so
  // without a mode --save-once, --name-template and --manifest-csv are refused as they are with
  // --keep.
  if (options.replace && options.mode == BatchMode::List)
    return "--list writes nothing, so there is nothing to --replace";
  if (options.saveOnce && options.mode != BatchMode::Detach)
    return "--save-once goes with --detach";
  if (options.nameTemplate && options.mode != BatchMode::Detach)
    return "--name-template goes with --detach";
  if (options.manifestCsv && options.mode != BatchMode::Detach)
    return "--manifest-csv goes with --detach";
  // With --keep, --list or no mode nothing would be removed, so the table would have nothing to
  // tell. --decisions is refused as well, though its lines may remove attachments.
  if (options.dryRun && options.mode != BatchMode::Delete && options.mode != BatchMode::Detach)
    return "--dry-run goes with --delete or --detach";
  // An account list may name servers too.
  const bool anyServer = !options.accountsFile.empty() || !options.account.empty() ||
                         std::any_of(operands.begin(), operands.end(), [](const std::string& p) {
                           return imap::LooksLikeImapAddress(p);
                         });
  // anyServer is true for an account list without a look into it: whether its lines are paths or
  // addresses is not known here. So --backup passes with an account list and, without --replace,
  // is refused only where no account is named and the operands are all local.
  if (!options.backupFolder.empty() && !options.replace && !anyServer)
    return "--backup goes with --replace or an IMAP server";
  // Locally there is nothing to wait for when nothing is changed: --list and --dry-run are refused
  // with --wait, while --delete on a path takes it.
  if (options.waitForLock && !anyServer && (options.mode == BatchMode::List || options.dryRun))
    return "--wait goes with an IMAP server or a run that changes mail";
  // Each test gives 0 or 1, so the sum is the number of sources named: --password-command with
  // --admin-password-file makes 2 and is refused, one or none passes. --admin-user is not counted,
  // for it names a user and no secret.
  const int secretSources = !options.passwordCommand.empty() + !options.oauth2TokenCommand.empty() +
                            !options.adminPasswordFile.empty() +
                            !options.adminPasswordCommand.empty();
  if (secretSources > 1)
    return "only one of --password-command, --oauth2-token-command, --admin-password-file and "
           "--admin-password-command may be given";
  // --account with any of these was refused far above, so here the server must come from an
  // account list or from an address among the operands.
  if ((!options.adminUser.empty() || !options.adminPasswordFile.empty() ||
       !options.adminPasswordCommand.empty()) &&
      !anyServer)
    return "--admin-user and --admin-password-* go with an IMAP server";
  // A --password-command beside --admin-user does not count as the administrator's: alone it ends
  // here, and together with an admin password source it made the sum above 2.
  if (!options.adminUser.empty() && options.adminPasswordFile.empty() &&
      options.adminPasswordCommand.empty())
    return "--admin-user needs --admin-password-file FILE or --admin-password-command CMD";
  return "";
}

}  // namespace

// `args` must come without the program's name, for args[0] is read like any other argument. The
// first error ends the parse; on success the action keeps the value a new ParsedCommandLine has.
// Later options see what earlier ones stored, but only the modes and the dates make use of it.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // Returns a copy of `parsed` as it stands, so the options read before the error are still in it;
  // callers must go by the action and not by the options.
  auto fail = [&parsed](std::string message) {
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.error = std::move(message);
    return parsed;
  };
  Parse p{parsed};
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options and operands may be mixed: "a.mbox --delete b.mbox" gives two operands and a mode.
    // An empty argument and a lone "-" are operands too; emptiness is tested before arg[0] is
    // read.
    if (p.optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
      continue;
    }
    const OptionRow* row = RowOf(arg);
    if (row == nullptr) return fail("unknown option " + arg);
    const std::size_t count = static_cast<std::size_t>(row->values);
    // i is below args.size(), so the subtraction cannot wrap. For "--relink OLD" it leaves 1, less
    // than the 2 values of the row, and the option is refused.
    if (args.size() - i - 1 < count) return fail(row->missing);
    // A view into `args`, not a copy. What follows is a value whatever it looks like: "--detach
    // --list" detaches into a folder named "--list".
    const Values values(args.data() + i + 1, count);
    i += count;
    // A quoted shell variable that is not set arrives as an empty string; it gets the words of a
    // missing value. For --relink one empty path of the two is enough.
    if (row->emptyRefused &&
        std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); }))
      return fail(row->missing);
    if (std::string problem = row->apply(p, values); !problem.empty()) return fail(problem);
    if (p.stop) return parsed;
  }
  if (std::string problem = CombinationProblem(parsed.options, p.modeGiven, operands);
      !problem.empty())
    return fail(problem);
  // Moved last, since the checks above still read `operands`. On any other way out options.paths
  // is left unfilled.
  parsed.options.paths = std::move(operands);
  return parsed;
}

}  // namespace vantrel::batch
