// Lines longer than the line stream's pieces of 1000 characters, built so that what matters
// falls on the cuts between the pieces.
#pragma once

#include <string>

namespace vantrel::testing {

struct QuotedPrintableText {
  std::string encoded;  // one line, without its line end
  std::string decoded;
};

// A quoted-printable line of 3000 characters, read as three pieces: blanks and an "=3D" at
// both cuts. The first piece ends in "  =" and the second begins with "3D"; the second ends
// in blanks and the third begins with "=3D". Decoded whole, every blank stays and each "=3D"
// is one "=".
inline QuotedPrintableText QuotedPrintableLineOverPieces() {
  QuotedPrintableText line;
  const auto filler = [&line](std::size_t count) {
    line.encoded.append(count, 'a');
    line.decoded.append(count, 'a');
  };
  filler(997);
  line.encoded += "  =3D";  // "=" is character 1000, "3D" opens the second piece
  line.decoded += "  =";
  filler(996);
  line.encoded += "  =3D";  // the blanks end the second piece, "=3D" opens the third
  line.decoded += "  =";
  filler(997);
  return line;
}

}  // namespace vantrel::testing
