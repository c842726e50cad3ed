// Content-Type and Content-Disposition fields in, type, file name and boundary out. Each
// expectation is Python 3.11's email package on the same field (compat32: get_filename() or
// get_param() through str(make_header(decode_header(...))), boundaries through get_param),
// except where a comment says why this reader differs.
#include "mime_parameters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "named_rows.h"

namespace vantrel {
namespace {

using OptionalText = std::optional<std::string>;

struct NameRow {
  std::string_view name;
  std::string_view Body;  // the field after its colon
  std::string_view Parameter;
  OptionalText Expected;
};

class FileNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(FileNames, AreReadAsPythonReadsThem) {
  const NameRow& row = GetParam();
  EXPECT_EQ(FileNameParameter(ParseMimeField(row.Body), row.Parameter), row.Expected);
}

TEST(ParameterValue, ReadsTheExamplesOfRfc2231) {
  // Section 3, pieces; section 4, a charset and language; section 4.1, both and a quoted
  // piece.
  const MimeField url = ParseMimeField(
      " message/external-body; access-type=URL;\r\n URL*0=\"ftp://\";\r\n"
      " URL*1=\"cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar\"\r\n");
  EXPECT_EQ(url.Value, "message/external-body");
  EXPECT_EQ(ParameterValue(url, "url"),
            OptionalText("ftp://cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar"));
  EXPECT_EQ(ParameterValue(url, "ACCESS-TYPE"), OptionalText("URL"));
  EXPECT_EQ(
      ParameterValue(ParseMimeField(" application/x-stuff;\r\n"
                                    " title*=us-ascii'en-us'This%20is%20%2A%2A%2Afun%2A%2A%2A"),
                     "title"),
      OptionalText("This is ***fun***"));
  EXPECT_EQ(ParameterValue(ParseMimeField(" application/x-stuff;\r\n"
                                          " title*0*=us-ascii'en'This%20is%20even%20more%20;\r\n"
                                          " title*1*=%2A%2A%2Afun%2A%2A%2A%20;\r\n"
                                          " title*2=\"isn't it!\""),
                           "title"),
            OptionalText("This is even more ***fun*** isn't it!"));
}

const NameRow kMailerNames[] = {
    // Thunderbird 15 (a forward on LKML): an encoded word on the Content-Type line ...
    {"ThunderbirdEncodedWord",
     " text/plain; charset=UTF-8;\r\n name=\"=?ISO-8859-1?Q?Se=E7=E3o_da_mensagem_anexada?=\"",
     "name", "Se\u00e7\u00e3o da mensagem anexada"},
    // ... and RFC 2231 pieces on the Content-Disposition line.
    {"ThunderbirdRfc2231Pieces",
     " attachment;\r\n filename*0*=ISO-8859-1''%53%65%E7%E3%6F%20%64%61%20%6D%65%6E%73%61%67%65;"
     "\r\n filename*1*=%6D%20%61%6E%65%78%61%64%61",
     "filename", "Se\u00e7\u00e3o da mensagem anexada"},
    // Thunderbird 1.5: name*0*=ISO-8859-1''%30%30%31...; name*1*=...%B4%6E%B4%2E%64%69%66%66
    {"Thunderbird15Pieces",
     " text/plain;\r\n "
     "name*0*=ISO-8859-1''%30%30%31%2D%4D%4D%43%2D%4F%4D%41%50%2D%61%64%64%2D%6D;"
     "\r\n name*1*=%69%73%73%69%6E%67%2D%B4%6E%B4%2E%64%69%66%66",
     "name", "001-MMC-OMAP-add-missing-\u00b4n\u00b4.diff"},
    // Thunderbird folds a long name="=?UTF-8?B?...?=" inside its quotes.
    {"ThunderbirdFoldedEncodedWord",
     " application/pdf;\r\n"
     " name=\"=?UTF-8?B?UmVjaG51bmdfTcOkcnpfMjAyNl9taXRfc2VociBsYW5nZW0gTmFt?=\r\n"
     " =?UTF-8?B?ZW4ucGRm?=\"",
     "name", "Rechnung_M\u00e4rz_2026_mit_sehr langem Namen.pdf"},
    // mime4j's attachment-filename-encoding-UTF8.msg (Thunderbird):
    // filename*=UTF-8''%61%74%74%61%63%68%6D%65%6E%74%2E%C3%A4%C3%B6%C3%BC
    {"Mime4jUtf8Extended",
     " attachment;\r\n filename*=UTF-8''%61%74%74%61%63%68%6D%65%6E%74%2E%C3%A4%C3%B6%C3%BC",
     "filename", "attachment.\u00e4\u00f6\u00fc"},
    // Gmail, as a bug report on FlowCrypt quotes it: filename=device-2018-12-21-145012.png.pgp
    {"GmailUnquoted", " attachment; filename=device-2018-12-21-145012.png.pgp", "filename",
     "device-2018-12-21-145012.png.pgp"},
    // Gmail's non-ASCII names: name="=?UTF-8?B?...?=".
    {"GmailEncodedWord", " application/pdf; name=\"=?UTF-8?B?UmVjaG51bmcgTcOkcnogMjAyNi5wZGY=?=\"",
     "name", "Rechnung M\u00e4rz 2026.pdf"},
    // Outlook (a MSGReader pull request): filename="image001.jpg"; size=2954;
    // <TAB>creation-date="Tue, 01 Oct 2019 20:00:13 GMT"; ...
    {"OutlookWithSizeAndDates",
     " inline; filename=\"image001.jpg\"; size=2954;\r\n"
     "\tcreation-date=\"Tue, 01 Oct 2019 20:00:13 GMT\";\r\n"
     "\tmodification-date=\"Tue, 01 Oct 2019 20:00:13 GMT\"",
     "filename", "image001.jpg"},
    {"OutlookEncodedWordAndSize",
     " attachment;\r\n\tfilename=\"=?iso-8859-1?Q?Pr=E4sentation_M=E4rz.pptx?=\"; size=1024;",
     "filename", "Pr\u00e4sentation M\u00e4rz.pptx"},
    // Apple Mail (a bug report on alot): Content-Disposition: inline;<LF><8
    // blanks>filename=fgi-a11.pdf
    // and Content-Type: application/pdf; x-unix-mode=0644; name="fgi-a11.pdf"
    {"AppleMailIndented", " inline;\r\n        filename=fgi-a11.pdf", "filename", "fgi-a11.pdf"},
    {"AppleMailUnixMode",
     " application/pdf;\r\n        x-unix-mode=0644;\r\n        name=\"fgi-a11.pdf\"", "name",
     "fgi-a11.pdf"},
    // Apple Mail (an S22.Imap pull request): filename=" xxxxxxxxx.pdf"; the blank goes.
    {"AppleMailLeadingBlank", " inline;\r\n    filename=\" xxxxxxxxx.pdf\"", "filename",
     "xxxxxxxxx.pdf"},
    // Python's email package and mutt: attachment;\n filename*=utf-8''Budget%202025%20...
    {"PythonAndMuttExtended",
     " attachment;\r\n filename*=utf-8''Budget%202025%20%E2%80%93%20Entwurf.docx", "filename",
     "Budget 2025 \u2013 Entwurf.docx"},
    // Pine (legacy/045.eml) quotes the extended value:
    // filename*="iso-8859-1''HasenundFr%F6sche.txt"
    {"PineQuotedExtended", " attachment; filename*=\"iso-8859-1''HasenundFr%F6sche.txt\"",
     "filename", "HasenundFr\u00f6sche.txt"},
    // Raw UTF-8 (Python's SMTPUTF8 policy writes filename="Budget 2025 – Entwurf.pdf").
    {"RawUtf8", " attachment; filename=\"Budget 2025 \xe2\x80\x93 Entwurf.pdf\"", "filename",
     "Budget 2025 \u2013 Entwurf.pdf"},
};

INSTANTIATE_TEST_SUITE_P(MailersWrite, FileNames, ::testing::ValuesIn(kMailerNames),
                         testing::RowName());

const NameRow kRfc2231Names[] = {
    // Pieces in any order, quoted or not, extended or not; the charset is the first
    // piece's.
    {"PiecesInAnyOrder",
     " attachment; filename*1*=%41; filename*0*=utf-8''%C3%A4; filename*2=\"x y\"", "filename",
     "\u00e4Ax y"},
    {"PlainPieces", " attachment; filename*0=\"long \"; filename*1=name.txt", "filename",
     "long name.txt"},
    // A plain filename= wins over filename*= wherever it stands, as in Python's compat32
    // (its default policy takes the first written).
    {"PlainBeforeExtended", " attachment; filename=\"plain.txt\"; filename*=utf-8''ext%C3%A4.txt",
     "filename", "plain.txt"},
    {"PlainAfterExtended", " attachment; filename*=utf-8''ext%C3%A4.txt; filename=\"plain.txt\"",
     "filename", "plain.txt"},
    // An unknown charset: raw bytes as elsewhere (Python reads them as Latin-1).
    {"UnknownCharset", " attachment; filename*=x-unknown''%C3%A4%E4.txt", "filename",
     "\u00e4\u00e4.txt"},
    // No charset (Python: ASCII, U+FFFD for the rest) and a "%" without two hex digits.
    {"NoCharset", " attachment; filename*=''%E4%2x.txt", "filename", "\u00e4%2x.txt"},
    // An encoded word inside an extended value is text.
    {"EncodedWordInsideExtended", " attachment; filename*=utf-8''=?utf-8?q?a?=", "filename",
     "=?utf-8?q?a?="},
    {"HugePieceNumber", " attachment; filename*9999999=a.txt", "filename", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rfc2231Forms, FileNames, ::testing::ValuesIn(kRfc2231Names),
                         testing::RowName());

const NameRow kToleratedNames[] = {
    // Python's compat32 keeps a quote of an unterminated value; its default policy not.
    {"Unterminated", " attachment; filename=\"unterminated.txt", "filename", "unterminated.txt"},
    // Only \" and \\ are escapes, as in Python: DOS paths keep their backslashes.
    {"OnlyTwoEscapes", " attachment; filename=\"a\\\"b\\\\c\\d.txt\"", "filename",
     "a\"b\\c\\d.txt"},
    // Unquoted names with blanks (Python's compat32), a comment (RFC 2045), no ";"
    // before the next parameter (compat32 would take it into the value).
    {"UnquotedWithBlanksAndComment", " text/plain; charset=us-ascii (Plain text); name=foo bar.txt",
     "name", "foo bar.txt"},
    {"CommentAfterTheName", " text/plain; name=a.txt (the file)", "name", "a.txt"},
    {"QuotedThenNoSemicolon", " application/octet-stream; name=\"a.bin\" x-mac-type=0", "name",
     "a.bin"},
    {"UnquotedThenNoSemicolon", " application/octet-stream; name=a.bin x-mac-type=0", "name",
     "a.bin"},
    {"StraySemicolonsAndBlanks", " attachment;; ;filename = \"spaced.txt\" ;", "filename",
     "spaced.txt"},
    {"OnlyAParameter", " FILENAME=\"only.txt\"", "filename", "only.txt"},
    // Control characters from any form become "_" (Python keeps the line feed).
    {"ControlInAnEncodedWord", " attachment; filename=\"a=?utf-8?q?=0A?=b.txt\"", "filename",
     "a_b.txt"},
    {"ControlInAnExtendedValue", " attachment; filename*=utf-8''a%0Ab.txt", "filename", "a_b.txt"},
    // Empty or absent: no name (Python gives "" for the empty one, so that the caller
    // goes on to the Content-Type name).
    {"Empty", " attachment; filename=\"\"", "filename", std::nullopt},
    {"OnlyBlanks", " attachment; filename=\"  \"", "filename", std::nullopt},
    {"NoParameter", " attachment", "filename", std::nullopt},
    {"SimilarNames", " attachment; filenames=x; xfilename=y", "filename", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(WhatReadersTolerate, FileNames, ::testing::ValuesIn(kToleratedNames),
                         testing::RowName());

struct BoundaryRow {
  std::string_view name;
  std::string_view Body;
  std::string_view Type;
  OptionalText Boundary;
};

const BoundaryRow kBoundaryRows[] = {
    // RFC 2046's boundary="simple boundary", folded inside its quotes. Python's compat32
    // keeps the line end in the value; its default policy unfolds, as RFC 5322 says.
    {"FoldedInsideQuotes", " multipart/mixed; boundary=\"simple\r\n boundary\"", "multipart/mixed",
     "simple boundary"},
    // Python's email package: boundary="===============3851192815020638154=="
    {"PythonEmailPackage", " multipart/mixed; boundary=\"===============3851192815020638154==\"",
     "multipart/mixed", "===============3851192815020638154=="},
    // Apple Mail, unquoted: Content-Type: multipart/mixed; boundary=Apple-Mail-1--436149936
    {"AppleMailUnquoted", " multipart/mixed; boundary=Apple-Mail-1--436149936", "multipart/mixed",
     "Apple-Mail-1--436149936"},
    // Outlook Express: Content-Type: multipart/related;<LF>boundary="----=_NextPart_000_..."
    {"OutlookExpressFolded",
     " multipart/related;\r\n\tboundary=\"----=_NextPart_000_0008_01C4BD7A.2F0DA660\"",
     "multipart/related", "----=_NextPart_000_0008_01C4BD7A.2F0DA660"},
    // Among other parameters, and in capitals without a blank.
    {"AmongOtherParameters",
     " multipart/signed; micalg=pgp-sha256;\r\n protocol=\"application/pgp-signature\";"
     " boundary=\"abc\"",
     "multipart/signed", "abc"},
    {"CapitalsWithoutABlank", " Multipart/Mixed;BOUNDARY=0000000000008d5a2f05a5f1a2b3",
     "multipart/mixed", "0000000000008d5a2f05a5f1a2b3"},
    // Blanks round the "=" and a comment (compat32 finds nothing here).
    {"BlanksAroundTheEqualsAndAComment",
     " multipart/mixed; (comment) boundary = \"x y\" ; charset=utf-8", "multipart/mixed", "x y"},
    {"CommentBeforeTheType", " (a comment) text/plain", "text/plain", std::nullopt},
    {"NoType", "", "", std::nullopt},
    // The boundary's bytes exactly as written.
    {"BytesAsWritten", " multipart/mixed; boundary=\"=_\xe4 \\\\x\"", "multipart/mixed",
     "=_\xe4 \\x"},
};

class TypeAndBoundary : public ::testing::TestWithParam<BoundaryRow> {};

TEST_P(TypeAndBoundary, AreReadFromTheField) {
  const BoundaryRow& row = GetParam();
  const MimeField field = ParseMimeField(row.Body);
  EXPECT_EQ(field.Value, row.Type);
  EXPECT_EQ(ParameterValue(field, "boundary"), row.Boundary);
}

INSTANTIATE_TEST_SUITE_P(ParseMimeField, TypeAndBoundary, ::testing::ValuesIn(kBoundaryRows),
                         testing::RowName());

TEST(ParseMimeField, KeepsParametersInOrderAsWritten) {
  const MimeField field = ParseMimeField(
      " Attachment; FileName*0*=UTF-8''%41; size=5; filename*1=\"b\\\"c\"; flag; x=");
  EXPECT_EQ(field.Value, "attachment");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"filename*0*", "UTF-8''%41"}, {"size", "5"}, {"filename*1", "b\"c"}, {"x", ""}};
  EXPECT_EQ(field.Parameters, expected);
}

}  // namespace
}  // namespace vantrel
