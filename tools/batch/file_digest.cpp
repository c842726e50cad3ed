/*
 * Feeds a file to OpenSSL's SHA-256 in pieces of up to 64 KiB and gives the hash as hex together
 * with the number of bytes read.
 */
#include "file_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace vantrel::batch {

std::optional<FileDigest> DigestOfFile(const std::string& path, std::int64_t length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  FileDigest digest;
  std::vector<char> buffer(1 << 16);
  while (length < 0 || digest.size < length) {
    std::streamsize wanted = static_cast<std::streamsize>(buffer.size());
    // The last piece is cut to what is left: for a length of 70000 the reads ask for 65536 and
    // then 4464 bytes.
    if (length >= 0) wanted = std::min<std::streamsize>(wanted, length - digest.size);
    in.read(buffer.data(), wanted);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    digest.size += got;
  }
  // Reaching the end sets eofbit and failbit but not badbit, so with length -1 a normal end
  // passes; with a length given, too few bytes give nothing.
  if (in.bad() || (length >= 0 && digest.size < length)) return std::nullopt;
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), bytes, &size);
  for (unsigned int i = 0; i < size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    digest.sha256 += hex;
  }
  return digest;
}

}  // namespace vantrel::batch
