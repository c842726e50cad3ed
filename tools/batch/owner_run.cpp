#include "owner_run.h"

#ifdef _WIN32

namespace vantrel::batch {

// Windows has no root over users' files in this sense: stores are walked as the caller.
bool RunsOverOthersStores(const std::vector<FileJob>&) {
  return false;
}

std::vector<FileResult> RunAllAsOwners(const BatchOptions&, const std::vector<PlannedDecision>&,
                                       const std::vector<FileJob>& jobs, int, BatchConsole&) {
  return std::vector<FileResult>(jobs.size());
}

}  // namespace vantrel::batch

#else

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "durable_files.h"
#include "manifest.h"
#include "platform.h"
#include "processing_run.h"

namespace vantrel::batch {

namespace {

namespace fs = std::filesystem;

struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;  // as the password file has it; the user's number without an entry
  std::vector<gid_t> groups;
};

// The user other than root who owns the store at `path` (the path given may be a link).
std::optional<Owner> OtherOwnerOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || status.st_uid == 0) return std::nullopt;
  Owner owner{status.st_uid, status.st_gid, std::to_string(status.st_uid), {status.st_gid}};
  std::vector<char> buffer(1 << 14);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(owner.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    owner.name = found->pw_name;
    owner.gid = found->pw_gid;
    int count = 32;
    owner.groups.assign(static_cast<std::size_t>(count), 0);
    while (getgrouplist(found->pw_name, owner.gid, owner.groups.data(), &count) < 0)
      owner.groups.assign(static_cast<std::size_t>(count), 0);
    owner.groups.resize(static_cast<std::size_t>(count));
  }
  return owner;
}

// The user's groups, group and user for good, as mail servers' own tools take them: the
// groups first, while root may still set them, and the user last; then the proof that root
// cannot be taken back.
bool BecomeOwner(const Owner& owner, std::string& problem) {
  if (setgroups(owner.groups.size(), owner.groups.data()) != 0 ||
      setresgid(owner.gid, owner.gid, owner.gid) != 0 ||
      setresuid(owner.uid, owner.uid, owner.uid) != 0) {
    problem = "cannot become its owner " + owner.name + ": " + platform::ErrnoText(errno);
    return false;
  }
  uid_t ru = 0, eu = 0, su = 0;
  gid_t rg = 0, eg = 0, sg = 0;
  const bool dropped = getresuid(&ru, &eu, &su) == 0 && getresgid(&rg, &eg, &sg) == 0 &&
                       ru == owner.uid && eu == owner.uid && su == owner.uid && rg == owner.gid &&
                       eg == owner.gid && sg == owner.gid;
  if (!dropped || setuid(0) == 0 || (owner.gid != 0 && setgid(0) == 0)) {
    problem = "cannot give up root for good to walk it as " + owner.name;
    return false;
  }
  return true;
}

bool InGroups(gid_t gid, const Owner& owner) {
  return gid == owner.gid ||
         std::find(owner.groups.begin(), owner.groups.end(), gid) != owner.groups.end();
}

// Whether the owner may do what `userBit` (S_IWUSR, S_IXUSR) allows in the folder, by the
// bits of the owner's class.
bool OwnerMay(const struct stat& folder, const Owner& owner, mode_t userBit) {
  if (folder.st_uid == owner.uid) return (folder.st_mode & userBit) != 0;
  if (InGroups(folder.st_gid, owner)) return (folder.st_mode & (userBit >> 3)) != 0;
  return (folder.st_mode & (userBit >> 6)) != 0;
}

// Whether the owner may create and remove names in the folder.
bool OwnerCanWrite(const struct stat& folder, const Owner& owner) {
  return OwnerMay(folder, owner, S_IWUSR);
}

bool OwnerCanWrite(const fs::path& folder, const Owner& owner) {
  struct stat status {};
  return stat(folder.c_str(), &status) == 0 && OwnerCanWrite(status, owner);
}

// Whether the owner may pass through `folder` and every folder above it.
bool OwnerCanPass(const fs::path& folder, const Owner& owner) {
  for (fs::path p = fs::absolute(folder).lexically_normal();; p = p.parent_path()) {
    struct stat status {};
    if (stat(p.c_str(), &status) != 0 || !OwnerMay(status, owner, S_IXUSR)) return false;
    if (p == p.parent_path()) return true;
  }
}

// Whether the owner will be able to write in `folder` once PrepareFolders has made what is
// missing of it (passable, the last the owner's): the owner may pass through the folders
// that are there above it, and write in it when it is there.
bool OwnerCanUse(const fs::path& folder, const Owner& owner) {
  const fs::path path = fs::absolute(folder).lexically_normal();
  std::error_code ec;
  fs::path there = path;
  while (!fs::exists(there, ec) && there != there.parent_path()) there = there.parent_path();
  if (there == path && !OwnerCanWrite(path, owner)) return false;
  return OwnerCanPass(there, owner);
}

// Makes the missing folders of `folder` below `root` (the folder given), each through its
// parent's descriptor and never through a link: a folder where the owner could have made it
// is the owner's, and so is the last with `lastIsOwners` (the store's own backup folder);
// the others are root's, open to be passed through.
bool PrepareFolders(const Owner& owner, const fs::path& root, const fs::path& folder,
                    bool lastIsOwners, std::string& problem) {
  const fs::path below = folder.lexically_normal().lexically_relative(root.lexically_normal());
  if (below.empty() || *below.begin() == ".." || below == ".") return true;
  std::error_code ec;
  fs::create_directories(root, ec);
  int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    problem = "the folder " + root.string() + " cannot be opened: " + platform::ErrnoText(errno);
    return false;
  }
  fs::path made = root;
  std::vector<fs::path> parts(below.begin(), below.end());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    made /= parts[i];
    const bool last = i + 1 == parts.size();
    struct stat parent {};
    fstat(dir, &parent);
    int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      const mode_t mode = last && lastIsOwners ? 0700 : 0755;
      if (mkdirat(dir, parts[i].c_str(), mode) == 0 || errno == EEXIST)
        next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        if ((last && lastIsOwners) || OwnerCanWrite(parent, owner)) [[maybe_unused]]
          const int given = fchown(next, owner.uid, owner.gid);
        fchmod(next, mode);
        fsync(dir);
      }
    }
    if (next < 0) {
      problem = "the folder " + made.string() + " cannot be made: " +
                (errno == ELOOP || errno == ENOTDIR ? std::string("it is a link or no folder")
                                                    : platform::ErrnoText(errno));
      close(dir);
      return false;
    }
    close(dir);
    dir = next;
  }
  close(dir);
  return true;
}

// The new file of an mbox file in a folder its owner cannot write: made by root in that
// folder, exclusively, then given to the owner with the mail file's permissions. Its
// descriptor, open for writing, goes to the child.
int MakeNewFileFor(const std::string& mailPath, std::string& problem) {
  const fs::path newPath = NewFilePathFor(mailPath);
  struct stat original {};
  const int folder = open(newPath.parent_path().empty() ? "." : newPath.parent_path().c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || stat(mailPath.c_str(), &original) != 0) {
    problem = "the new file " + newPath.string() + " cannot be made: " + platform::ErrnoText(errno);
    if (folder >= 0) close(folder);
    return -1;
  }
  const std::string name = newPath.filename().string();
  // One left by an earlier run: its name goes, whatever it is (a link is removed, not
  // followed).
  struct stat there {};
  if (fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(there.st_mode))
    unlinkat(folder, name.c_str(), 0);
  const mode_t mode = original.st_mode & 0777;
  const int fd =
      openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int error = errno;
  close(folder);
  if (fd < 0) {
    problem = "the new file " + newPath.string() + " cannot be made: " + platform::ErrnoText(error);
    return -1;
  }
  [[maybe_unused]] const int given = fchown(fd, original.st_uid, original.st_gid);
  fchmod(fd, mode);
  return fd;
}

// What a child sends its parent: records of a type byte, a length and the bytes.
// kCreate asks for a file the child may not create, answered with its descriptor; kManifest
// hands the manifest's lines of a detached file to the parent, answered with "" once they
// are on the disk, or with the problem.
enum Record : char {
  kOut = 'O',
  kErr = 'E',
  kProgress = 'P',
  kResult = 'R',
  kCreate = 'C',
  kManifest = 'M'
};

class RecordWriter {
 public:
  void Int(std::int64_t value) { bytes_.append(reinterpret_cast<const char*>(&value), 8); }
  void Text(const std::string& text) {
    Int(static_cast<std::int64_t>(text.size()));
    bytes_ += text;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t Int() {
    std::int64_t value = 0;
    if (bytes_.size() >= 8) {
      std::memcpy(&value, bytes_.data(), 8);
      bytes_.remove_prefix(8);
    }
    return value;
  }
  std::string Text() {
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(0, Int()));
    const std::string text(bytes_.substr(0, size));
    bytes_.remove_prefix(std::min(size, bytes_.size()));
    return text;
  }

 private:
  std::string_view bytes_;
};

std::string Encode(const FileResult& r) {
  RecordWriter w;
  for (std::int64_t n : {static_cast<std::int64_t>(r.status), r.messages, r.removed, r.bytesBefore,
                         r.bytesAfter, r.signedWithNamedParts, r.identicalFiles, r.identicalBytes,
                         static_cast<std::int64_t>(r.replaced)})
    w.Int(n);
  w.Text(r.backupPath);
  w.Text(r.statusText);
  w.Int(static_cast<std::int64_t>(r.largest.size()));
  for (const RemovedAttachment& a : r.largest) {
    w.Int(a.mailBytes);
    w.Text(a.mailPath);
    w.Int(a.message);
    w.Text(a.date);
    w.Text(a.sender);
    w.Text(a.name);
  }
  return w.Bytes();
}

FileResult Decode(std::string_view bytes) {
  RecordReader in(bytes);
  FileResult r;
  r.status = static_cast<run::Status>(std::clamp<std::int64_t>(in.Int(), 0, 3));
  r.messages = in.Int();
  r.removed = in.Int();
  r.bytesBefore = in.Int();
  r.bytesAfter = in.Int();
  r.signedWithNamedParts = in.Int();
  r.identicalFiles = in.Int();
  r.identicalBytes = in.Int();
  r.replaced = in.Int() != 0;
  r.backupPath = in.Text();
  r.statusText = in.Text();
  for (std::int64_t n = in.Int(); n > 0; --n) {
    RemovedAttachment a;
    a.mailBytes = in.Int();
    a.mailPath = in.Text();
    a.message = in.Int();
    a.date = in.Text();
    a.sender = in.Text();
    a.name = in.Text();
    r.largest.push_back(std::move(a));
  }
  return r;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The child's side: what the run prints goes to the parent as records, in its order.
class RecordOutput final : public WalkOutput {
 public:
  explicit RecordOutput(int fd) : fd_(fd) {}
  void Out(std::string_view text) override { Send(kOut, text); }
  void Err(std::string_view text) override { Send(kErr, text); }
  void Progress(std::int64_t bytesRead) override {
    Send(kProgress, std::string_view(reinterpret_cast<const char*>(&bytesRead), 8));
  }
  // The parent's answer to kCreate: the error number, and the descriptor when there is one.
  int AskForFile(const std::string& path, unsigned permissions) {
    const std::lock_guard<std::mutex> asking(askMutex_);
    std::string request(reinterpret_cast<const char*>(&permissions), sizeof permissions);
    Send(kCreate, request + path);
    int error = EIO;
    iovec part{&error, sizeof error};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    int fd = -1;
    if (recvmsg(fd_, &message, MSG_CMSG_CLOEXEC) == static_cast<ssize_t>(sizeof error)) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
          std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    }
    if (fd < 0) errno = error;
    return fd;
  }
  // The parent's answer to kManifest: true once it wrote the lines; else `problem`.
  bool HandManifestLines(const std::string& jsonLine, const std::string& csvRow,
                         std::string& problem) {
    const std::lock_guard<std::mutex> asking(askMutex_);
    Send(kManifest, jsonLine + std::string(1, '\0') + csvRow);
    std::uint32_t size = 0;
    problem = "the administrator's process did not answer for the manifest";
    if (!ReadExactly(reinterpret_cast<char*>(&size), sizeof size)) return false;
    std::string answer(size, '\0');
    if (!ReadExactly(answer.data(), size)) return false;
    problem = answer;
    return answer.empty();
  }
  void Send(Record type, std::string_view bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::string record(1, type);
    record.append(reinterpret_cast<const char*>(&size), 4);
    record.append(bytes);
    WriteAll(fd_, record);
  }

 private:
  bool ReadExactly(char* into, std::size_t count) {
    while (count > 0) {
      const ssize_t n = read(fd_, into, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      into += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd_;
  std::mutex mutex_;
  std::mutex askMutex_;
};

struct Child {
  std::size_t job = 0;
  pid_t pid = -1;
  int fd = -1;
  std::string pending;
  std::optional<FileResult> result;
  std::optional<Owner> owner;
  bool putInPlace = false;
  stores::FileSnapshot original;
  // A --detach folder the owner may pass through but not write: the parent makes the
  // detached files in it (kCreate).
  fs::path brokerFolder;
  // The manifest of the --detach folder, written by the parent (kManifest); null when the
  // run keeps none.
  stores::ManifestWriter* manifest = nullptr;
};

// The manifest's lines the child hands in, written here, where the detach folder may be
// written; the answer is "" or the problem.
void AnswerManifest(const Child& child, std::string_view request) {
  std::string problem = "the run keeps no manifest";
  const std::size_t split = request.find('\0');
  if (child.manifest != nullptr && split != std::string_view::npos &&
      child.manifest->AppendLines(std::string(request.substr(0, split)),
                                  std::string(request.substr(split + 1)), problem))
    problem.clear();
  const auto size = static_cast<std::uint32_t>(problem.size());
  std::string answer(reinterpret_cast<const char*>(&size), sizeof size);
  WriteAll(child.fd, answer + problem);
}

// A detached file the child asks for: made only directly in the child's broker folder,
// exclusively and never through a link, then given to the owner with at most the
// permissions asked for.
void AnswerCreate(const Child& child, std::string_view request) {
  unsigned permissions = 0600;
  std::string path;  // none: refused, and still answered
  if (request.size() > sizeof permissions) {
    std::memcpy(&permissions, request.data(), sizeof permissions);
    path = std::string(request.substr(sizeof permissions));
  }
  int error = EACCES;
  int fd = -1;
  std::error_code ec;
  const fs::path wanted = path.empty() ? fs::path() : fs::absolute(path, ec).lexically_normal();
  const std::string name = wanted.filename().string();
  if (!child.brokerFolder.empty() && child.owner && wanted.parent_path() == child.brokerFolder &&
      !name.empty() && name != "." && name != "..") {
    const int folder = open(child.brokerFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      error = errno;
      if (fd >= 0 && (fchown(fd, child.owner->uid, child.owner->gid) != 0 ||
                      fchmod(fd, permissions & 0666) != 0)) {
        error = errno;
        unlinkat(folder, name.c_str(), 0);
        close(fd);
        fd = -1;
      }
      close(folder);
    }
  }
  iovec part{&error, sizeof error};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (fd >= 0) {
    error = 0;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  while (sendmsg(child.fd, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  if (fd >= 0) close(fd);
}

// In the child: becomes the owner, runs the job, sends its result, and ends without running
// anything of the parent's (exit handlers, buffered output).
[[noreturn]] void RunChild(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                           const FileJob& job, const std::optional<Owner>& owner, int fd,
                           int newFile) {
  // Nothing of the parent's but the record pipe and the new file stays open: not another
  // child's output, not a folder of the administrator's.
  const int low = std::min(fd, newFile < 0 ? fd : newFile);
  const int high = std::max(fd, newFile);
  close_range(3, static_cast<unsigned>(low) - 1, 0);
  if (low + 1 < high)
    close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
  close_range(static_cast<unsigned>(high) + 1, ~0u, 0);
  RecordOutput output(fd);
  std::string problem;
  if (owner && !BecomeOwner(*owner, problem)) {
    output.Err("vantrel-batch: " + job.mailPath + ": " + problem + "; not processed\n");
    FileResult refused;
    refused.statusText = "not processed";
    output.Send(kResult, Encode(refused));
    _exit(0);
  }
  if (newFile >= 0) platform::AdoptNewFile(NewFilePathFor(job.mailPath), newFile);
  platform::SetCreateFallback([&output](const std::string& path, unsigned permissions) {
    return output.AskForFile(path, permissions);
  });
  stores::ManifestWriter::HandLinesTo(
      [&output](const std::string& jsonLine, const std::string& csvRow, std::string& problem) {
        return output.HandManifestLines(jsonLine, csvRow, problem);
      });
  const FileResult result = RunMailFile(options, planned, job, output);
  output.Send(kResult, Encode(result));
  _exit(0);
}

// The records that have come in whole, handed on; the rest waits for more.
void HandRecords(Child& child, BatchConsole& console) {
  std::string& p = child.pending;
  std::size_t at = 0;
  while (p.size() - at >= 5) {
    std::uint32_t size = 0;
    std::memcpy(&size, p.data() + at + 1, 4);
    if (p.size() - at - 5 < size) break;
    const std::string_view bytes(p.data() + at + 5, size);
    switch (p[at]) {
      case kOut:
        console.Write(child.job, Channel::Out, bytes);
        break;
      case kErr:
        console.Write(child.job, Channel::Err, bytes);
        break;
      case kProgress:
        if (size == 8) {
          std::int64_t read = 0;
          std::memcpy(&read, bytes.data(), 8);
          console.Progress(child.job, read);
        }
        break;
      case kResult:
        child.result = Decode(bytes);
        break;
      case kCreate:
        AnswerCreate(child, bytes);
        break;
      case kManifest:
        AnswerManifest(child, bytes);
        break;
      default:
        break;
    }
    at += 5 + size;
  }
  p.erase(0, at);
}

// What the parent does for a job before its child starts; false with the reason when the
// job cannot run.
bool Prepare(const BatchOptions& options, FileJob& job, Child& child, int& newFile,
             std::string& problem) {
  newFile = -1;
  // A store found below a folder given that is a link now was put there after the search.
  struct stat status {};
  const bool given = std::any_of(options.paths.begin(), options.paths.end(), [&](const auto& p) {
    return fs::path(p).lexically_normal() == fs::path(job.mailPath).lexically_normal();
  });
  if (!given && lstat(job.mailPath.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    problem = "it became a symbolic link after it was found, which is not followed";
    return false;
  }
  if (!child.owner || options.mode == BatchMode::List || options.dryRun) return true;
  const Owner& owner = *child.owner;
  const bool mbox = job.kind == stores::StoreKind::MboxFile;
  // The copy of a folder beside it, where its owner cannot make it: root makes the copy's
  // own folder and gives it to the owner, who makes the rest.
  const fs::path copyFolder = mbox ? fs::path() : fs::absolute(job.copyPath).parent_path();
  std::error_code ec;
  if (!mbox && !options.replace && fs::is_directory(copyFolder, ec) &&
      !OwnerCanWrite(copyFolder, owner)) {
    if (!PrepareFolders(owner, copyFolder, fs::absolute(job.copyPath), true, problem))
      return false;
    job.copyMaking = run::CopyMaking::Shared;
  }
  if (options.replace) {
    const fs::path folder =
        mbox ? fs::path(job.backupPath).parent_path() : fs::path(job.backupPath);
    if (!stores::NoLinkBelow(job.backupRoot, folder, problem)) return false;
    if (!mbox && !OwnerCanUse(folder, owner)) {
      problem = "its backup folder " + folder.string() + " cannot be reached by its owner " +
                owner.name + "; give a --backup folder that " + owner.name + " can pass through to";
      return false;
    }
    const bool lastIsOwners = !mbox || OwnerCanWrite(folder.parent_path(), owner);
    if (!PrepareFolders(owner, job.backupRoot, folder, lastIsOwners, problem)) return false;
  }
  if (options.mode == BatchMode::Detach && !job.detachFolder.empty()) {
    // A --detach folder not there yet is made for this run, and the owner's when it is the
    // store's own.
    const fs::path given = fs::absolute(options.detachFolder).lexically_normal();
    const fs::path own = fs::absolute(job.detachFolder).lexically_normal();
    const fs::path root = !fs::exists(given, ec) && own == given ? given.parent_path() : given;
    // One the owner may pass through but not write (root's) gets its files from root.
    if (!OwnerCanUse(own, owner) && !(fs::exists(own, ec) && OwnerCanPass(own, owner))) {
      problem = "its --detach folder " + own.string() + " cannot be reached by its owner " +
                owner.name + "; give one that " + owner.name + " can pass through to";
      return false;
    }
    if (!PrepareFolders(owner, root, own, true, problem)) return false;
    if (!OwnerCanWrite(own, owner)) child.brokerFolder = own;
  }
  if (!mbox) return true;
  const fs::path mailFolder = fs::absolute(job.mailPath).parent_path();
  const bool folderWritable = OwnerCanWrite(mailFolder, owner);
  if (!folderWritable) {
    newFile = MakeNewFileFor(job.mailPath, problem);
    if (newFile < 0) return false;
  }
  if (options.replace) {
    const bool backupWritable = OwnerCanWrite(fs::path(job.backupPath).parent_path(), owner);
    if (!folderWritable && backupWritable) {
      problem = "its backup folder " + fs::path(job.backupPath).parent_path().string() +
                " can be written by its owner " + owner.name +
                ", its folder cannot; give a --backup folder that only root writes";
      return false;
    }
    // Where the owner cannot put the new file in place, root does, after the walk.
    child.putInPlace = !folderWritable || !backupWritable;
    job.putInPlaceByCaller = child.putInPlace;
    child.original = stores::SnapshotOf(job.mailPath);
  }
  return true;
}

}  // namespace

bool RunsOverOthersStores(const std::vector<FileJob>& jobs) {
  if (geteuid() != 0) return false;
  return std::any_of(jobs.begin(), jobs.end(), [](const FileJob& job) {
    return job.refusal.empty() && OtherOwnerOf(job.mailPath).has_value();
  });
}

std::vector<FileResult> RunAllAsOwners(const BatchOptions& options,
                                       const std::vector<PlannedDecision>& planned,
                                       const std::vector<FileJob>& jobs, int children,
                                       BatchConsole& console) {
  std::vector<FileResult> results(jobs.size());
  std::vector<Child> running;
  std::size_t next = 0;
  std::fflush(nullptr);  // nothing buffered is written twice
  auto start = [&](std::size_t i) {
    console.Started(i, fs::path(jobs[i].mailPath).filename().string());
    FileJob job = jobs[i];
    Child child;
    child.job = i;
    if (options.mode == BatchMode::Detach && !options.dryRun)
      child.manifest =
          &stores::ManifestWriter::ForFolder(options.detachFolder, options.manifestCsv);
    if (job.refusal.empty()) child.owner = OtherOwnerOf(job.mailPath);
    std::string problem;
    int newFile = -1;
    int pipes[2] = {-1, -1};
    if (!Prepare(options, job, child, newFile, problem) ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipes) != 0) {
      if (problem.empty()) problem = "no pipe to its process: " + platform::ErrnoText(errno);
      console.Write(i, Channel::Err,
                    "vantrel-batch: " + job.mailPath + ": " + problem + "; not processed\n");
      results[i].statusText = "not processed";
      if (newFile >= 0) close(newFile);
      console.Done(i);
      return;
    }
    const pid_t pid = fork();
    const int forkError = errno;
    if (pid == 0) RunChild(options, planned, job, child.owner, pipes[1], newFile);
    close(pipes[1]);
    if (newFile >= 0) close(newFile);
    child.pid = pid;
    child.fd = pipes[0];
    if (pid < 0) {
      close(pipes[0]);
      console.Write(i, Channel::Err,
                    "vantrel-batch: " + job.mailPath + ": no process to walk it: " +
                        platform::ErrnoText(forkError) + "; not processed\n");
      results[i].statusText = "not processed";
      console.Done(i);
      return;
    }
    running.push_back(std::move(child));
  };
  auto finish = [&](Child& child) {
    close(child.fd);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    FileResult& result = results[child.job];
    if (child.result) {
      result = std::move(*child.result);
    } else {
      console.Write(child.job, Channel::Err,
                    "vantrel-batch: " + jobs[child.job].mailPath +
                        ": the process that walked it ended without its result\n");
      result.statusText = "failed";
    }
    if (child.putInPlace && child.result) {
      FileJob job = jobs[child.job];
      FileConsole out(console, child.job);
      PutMailFileInPlace(options, job, child.original, out, result);
    }
    console.Done(child.job);
  };
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && running.size() < static_cast<std::size_t>(std::max(1, children)))
      start(next++);
    if (running.empty()) continue;
    std::vector<pollfd> fds;
    for (const Child& child : running) fds.push_back({child.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (std::size_t k = running.size(); k-- > 0;) {
      if (fds[k].revents == 0) continue;
      char block[1 << 16];
      const ssize_t n = read(running[k].fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        running[k].pending.append(block, static_cast<std::size_t>(n));
        HandRecords(running[k], console);
        continue;
      }
      finish(running[k]);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  return results;
}

}  // namespace vantrel::batch

#endif
