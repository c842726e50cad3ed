// Streaming RFC 2045 base64 decoder for attachment bodies, fed one body line at a time.
//
// Unlike DecodeBase64Line, which takes each line on its own, this decoder treats the body as
// one stream of characters:
// - characters outside the base64 alphabet (blanks, tabs, a stray CR, line feeds, anything)
//   are ignored;
// - a group of four that a line leaves incomplete is completed by the next line's first
//   characters, whatever the lengths of the lines;
// - "=" ends the data: the group it closes gives its one or two bytes, and every later
//   character of the body gives nothing.
// For lines of whole groups of alphabet characters the bytes are those of DecodeBase64Line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

class Base64BodyDecoder {
 public:
  // Forgets any carried characters and the end of data: ready for the next body.
  void Reset();

  // Decodes one body line of `count` characters (its line end may be included or not) into
  // `out`, which must hold MaxDecodedSize(count) bytes; returns the number stored.
  std::size_t DecodeLine(const char* text, std::size_t count, std::uint8_t* out);

  // At the end of a body without padding: the bytes of the two or three characters still
  // carried (one or two bytes; a single carried character gives nothing, as it holds less
  // than a byte). `out` must hold 2 bytes. Ends the data like "=".
  std::size_t Finish(std::uint8_t* out);

  // The number of alphabet characters carried over to the next line (0 to 3).
  int CarriedCharacters() const { return carried_; }
  // Whether "=" or Finish has ended the data.
  bool Ended() const { return ended_; }

  // An upper bound of the bytes one DecodeLine call with `chars` characters can store, with
  // any characters carried into it; also a bound for a whole body of `chars` characters.
  static constexpr std::size_t MaxDecodedSize(std::uint64_t chars) {
    return static_cast<std::size_t>((chars / 4 + 1) * 3);
  }

 private:
  std::size_t StoreCarried(std::uint8_t* out);

  std::uint32_t bits_ = 0;  // the carried characters' six-bit values, the last one lowest
  int carried_ = 0;
  bool ended_ = false;
};

}  // namespace vantrel
