// Charset labels as mail programs write them, mapped to the encoding they stand for by the
// encoding standard that browsers and today's mail readers follow (the WHATWG Encoding
// Standard): "iso-8859-8-i" is ISO-8859-8, "gb2312" is read as GBK, "ks_c_5601-1987" as
// windows-949, "iso-8859-1" as windows-1252.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// The standard's name of the encoding that `label` (lower case, without blanks) names, or
// no value for a label the standard does not list.
std::optional<std::string_view> EncodingOfLabel(std::string_view label);

// How an encoding of the standard is decoded: by the engine itself, or by the platform's
// converter under the name it knows the encoding by (the one that decodes what the
// standard decodes, supersets included: Big5 as Big5-HKSCS, Shift_JIS as windows-31j).
enum class DecodedBy { Utf8, Windows1252, Replacement, UserDefined, Converter };
struct EncodingDecoder {
  DecodedBy By = DecodedBy::Converter;
  std::string_view ConverterName;
};
EncodingDecoder DecoderOf(std::string_view encoding);

}  // namespace vantrel
