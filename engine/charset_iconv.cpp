// The POSIX side of the charset seam: iconv. A Windows build supplies its own
// PlatformConvertToUtf8 instead.
#ifndef _WIN32

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>

#include "charset.h"
#include "utf8.h"

namespace vantrel {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// Opening a converter loads and looks up tables, which costs far more than converting a
// header; the few charsets of a mail file stay open for the thread's lifetime.
class ConverterCache {
 public:
  ConverterCache() = default;
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;
  ~ConverterCache() {
    for (std::size_t i = 0; i < used_; ++i) iconv_close(entries_[i].Converter);
  }

  // An open converter from `charset` to UTF-8 in its initial state, or kNoConverter. When
  // the cache is full, `owned` is set and the caller closes the converter after use.
  iconv_t Find(const std::string& charset, bool& owned) {
    owned = false;
    for (std::size_t i = 0; i < used_; ++i) {
      if (entries_[i].Charset == charset) {
        iconv(entries_[i].Converter, nullptr, nullptr, nullptr, nullptr);
        return entries_[i].Converter;
      }
    }
    const iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == kNoConverter) return kNoConverter;
    if (used_ == entries_.size()) {
      owned = true;
    } else {
      entries_[used_++] = {charset, converter};
    }
    return converter;
  }

 private:
  struct Entry {
    std::string Charset;
    iconv_t Converter;
  };
  std::array<Entry, 16> entries_{};
  std::size_t used_ = 0;
};

std::string Convert(iconv_t converter, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  char* in = const_cast<char*>(bytes.data());  // iconv's interface; it does not write
  std::size_t inLeft = bytes.size();
  std::array<char, 512> buffer;
  for (;;) {
    char* outAt = buffer.data();
    std::size_t outLeft = buffer.size();
    const bool flushing = inLeft == 0;  // a stateful charset may still owe its reset
    const std::size_t result = flushing ? iconv(converter, nullptr, nullptr, &outAt, &outLeft)
                                        : iconv(converter, &in, &inLeft, &outAt, &outLeft);
    const int error = errno;
    out.append(buffer.data(), outAt);
    if (result != kFailed) {
      if (flushing) break;
      continue;
    }
    if (error == E2BIG) continue;
    if (flushing) break;
    out.append(kReplacementCharacter);
    if (error == EILSEQ) {
      ++in;
      --inLeft;
    } else {  // EINVAL: the bytes end inside a character
      inLeft = 0;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> PlatformConvertToUtf8(std::string_view charset, std::string_view bytes) {
  thread_local ConverterCache cache;
  bool owned = false;
  const iconv_t converter = cache.Find(std::string(charset), owned);
  if (converter == kNoConverter) return std::nullopt;
  std::string out = Convert(converter, bytes);
  if (owned) iconv_close(converter);
  return out;
}

}  // namespace vantrel

#endif  // _WIN32
