/*
 * Hashes a file or a block of memory with OpenSSL and gives the digest as hex text. DigestOfFile
 * feeds the file to one context in blocks of 64 KiB, so its memory use does not grow with the
 * file. Its smart pointers close the file and free the context on each early return.
 */
#include "sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace vantrel::stores {

namespace {

std::string Hex(const unsigned char* value, unsigned int size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte goes first: 0x3F becomes "3f".
    out.push_back(kHex[value[i] >> 4]);
    out.push_back(kHex[value[i] & 0xF]);
  }
  return out;
}

}  // namespace

std::optional<FileDigest> DigestOfFile(const std::string& path, std::int64_t length) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  FileDigest digest;
  std::vector<unsigned char> buffer(std::size_t{1} << 16);
  while (length < 0 || digest.size < length) {
    std::size_t wanted = buffer.size();
    // Keeps bytes after `length` out of the digest: for 100000 the reads ask for 65536, then
    // 34464. The loop condition keeps the difference above zero, so the cast cannot wrap.
    if (length >= 0) wanted = std::min(wanted, static_cast<std::size_t>(length - digest.size));
    const std::size_t count = std::fread(buffer.data(), 1, wanted, file.get());
    if (count > 0 && EVP_DigestUpdate(context.get(), buffer.data(), count) != 1)
      return std::nullopt;
    digest.size += static_cast<std::int64_t>(count);
    // A short read is the end of the file or an error; the check after the loop tells which.
    if (count < wanted) break;
  }
  if (std::ferror(file.get()) || (length >= 0 && digest.size < length)) return std::nullopt;
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int valueSize = 0;
  if (EVP_DigestFinal_ex(context.get(), value, &valueSize) != 1) return std::nullopt;
  digest.sha256 = Hex(value, valueSize);
  return digest;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int valueSize = 0;
  EVP_Digest(data.data(), data.size(), value, &valueSize, EVP_sha256(), nullptr);
  return Hex(value, valueSize);
}

}  // namespace vantrel::stores
