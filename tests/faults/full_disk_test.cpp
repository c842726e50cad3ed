// The new file on a full disk, through the batch tool: the tool stops with the reason and
// an error status, says nothing of a finished job, and the mail file is unchanged. (The
// engine's own handling of a full disk is tested with the line stream.)
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fault_harness.h"

namespace vantrel::testing {
namespace {

#ifdef VANTREL_BATCH_EXE
TEST(FullDisk, NewFilePastTheFileSizeLimitStopsTheBatchToolWithTheReason) {
  ScratchDir dir;
  // About 200 KB of mail: even with every attachment deleted the new file runs past 8 KB.
  std::string mail;
  for (int i = 0; i < 40; ++i) {
    mail += OneAttachmentMessage("part" + std::to_string(i) + ".bin",
                                 Lines(Base64(PseudoRandomBytes(3600, i)), {76}));
  }
  WriteFile(dir.Path("m.mbox"), mail);
  const std::uint64_t checksum = FileChecksum(dir.Path("m.mbox"));

  for (const char* mode : {"--keep", "--delete"}) {
    SCOPED_TRACE(mode);
    const BatchResult r = RunBatch(dir, {mode, "m.mbox"}, 8 * 1024);
    EXPECT_EQ(r.signal, 0) << "the tool must not be killed by the limit";
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("m.new"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("End of process"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" messages, "), std::string::npos) << "no summary of a done job";
    EXPECT_EQ(FileChecksum(dir.Path("m.mbox")), checksum);
  }
}
#endif

}  // namespace
}  // namespace vantrel::testing
