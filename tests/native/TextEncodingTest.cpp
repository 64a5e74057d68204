#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

#include "core/ReminderFile.h"

namespace {

TEST(Encoding, WhichFilesAreUtf8) {
  const struct {
    const char* what;
    std::string bytes;
    FileEncoding encoding;
  } cases[] = {
      {"empty", "", FileEncoding::CodePage},
      {"ASCII alone", "5.3.2027 Cafe\r\n", FileEncoding::CodePage},
      {"UTF-8 letters", "5.3.2027 Caf\xC3\xA9\r\n", FileEncoding::Utf8},
      {"a four-byte letter", "5.3.2027 \xF0\x9F\x8E\x82\r\n", FileEncoding::Utf8},
      {"code page letters", "5.3.2027 Caf\xE9\r\n", FileEncoding::CodePage},
      {"mixed", "5.3.2027 Caf\xC3\xA9\r\n6.3.2027 M\xFCller\r\n", FileEncoding::CodePage},
      {"a mark alone", "\xEF\xBB\xBF", FileEncoding::Utf8WithMark},
      {"a mark before code page letters",
       "\xEF\xBB\xBF"
       "5.3.2027 \xE9\r\n",
       FileEncoding::Utf8WithMark},
      {"UTF-16 little-endian",
       std::string("\xFF\xFE"
                   "5\0",
                   4),
       FileEncoding::Utf16},
      {"UTF-16 big-endian",
       std::string("\xFE\xFF\0"
                   "5",
                   4),
       FileEncoding::Utf16},
      {"a sequence cut at the end", "5.3.2027 Caf\xC3", FileEncoding::CodePage},
      {"a continuation byte alone", "5.3.2027 \x80\r\n", FileEncoding::CodePage},
      {"an overlong slash", "5.3.2027 \xC0\xAF\r\n", FileEncoding::CodePage},
      {"an overlong three-byte form", "5.3.2027 \xE0\x80\xAF\r\n", FileEncoding::CodePage},
      {"a surrogate", "5.3.2027 \xED\xA0\x80\r\n", FileEncoding::CodePage},
      {"past U+10FFFF", "5.3.2027 \xF4\x90\x80\x80\r\n", FileEncoding::CodePage},
      {"a letter past the first 8 ASCII bytes", "12345678abcdefgh\xC3\xA9", FileEncoding::Utf8},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectEncoding(c.bytes), c.encoding) << c.what;
}

TEST(Encoding, DecodesAndEncodesEveryKindOfLetter) {
  const char32_t letters[] = {U'a',   0x7F,   0xE9,    0x7FF,   0x800,
                              0x20AC, 0xFFFD, 0x10000, 0x1F382, 0x10FFFF};
  std::string bytes;
  for (char32_t c : letters) AppendUtf8(c, &bytes);
  EXPECT_TRUE(IsValidUtf8(bytes));
  size_t at = 0;
  for (char32_t expected : letters) {
    char32_t c = 0;
    ASSERT_TRUE(NextUtf8(bytes, &at, &c));
    EXPECT_EQ(c, expected);
  }
  EXPECT_EQ(at, bytes.size());
  // A broken sequence is skipped one byte at a time.
  const std::string broken = "\xC3x";
  at = 0;
  char32_t c = 0;
  EXPECT_FALSE(NextUtf8(broken, &at, &c));
  EXPECT_EQ(at, 1u);
}

// A file does not become UTF-8 by an edit: what a person types into an ASCII file is stored in the
// code page, whose letters beyond ASCII are no UTF-8, so the file stays what it was.
TEST(Encoding, AnAsciiFileStaysInTheCodePageWhenALetterIsTyped) {
  ReminderLines lines;
  lines.Assign("5.3.2027 Cafe\r\n");
  ASSERT_EQ(DetectEncoding(lines.Bytes()), FileEncoding::CodePage);
  const std::string after = lines.BytesWith("6.3.2027",
                                            "Gr\xFC\xDF"
                                            "e");  // Windows-1252
  EXPECT_EQ(DetectEncoding(after), FileEncoding::CodePage);
  // A UTF-8 mark alone makes a UTF-8 file, and a line written into it keeps the mark.
  lines.Assign("\xEF\xBB\xBF");
  EXPECT_EQ(lines.BytesWith("6.3.2027", "x"),
            "\xEF\xBB\xBF"
            "6.3.2027 x\r\n");
}

TEST(Encoding, FirstByteBeyondAscii) {
  EXPECT_EQ(FirstNonAscii(""), 0u);
  EXPECT_EQ(FirstNonAscii("plain text of some length"), 25u);
  for (size_t at = 0; at < 20; ++at) {
    std::string bytes(20, 'a');
    bytes[at] = '\xC3';
    EXPECT_EQ(FirstNonAscii(bytes), at);
  }
}

}  // namespace
