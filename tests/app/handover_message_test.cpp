/*
 * Tests the handover messages: a request carries one command text as UTF-16 behind a fixed header,
 * and an answer carries taken and failed flags with a message. Each round trip encodes, decodes,
 * compares the fields, then cuts the last byte to show that a partial buffer reports Incomplete.
 * Headers that are foreign or broken report Invalid. The decoder reports how many bytes the
 * message used, so bytes after it are left for the next read.
 */
#include "app/handover_message.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

using namespace std::string_literals;

TEST(HandoverMessageTest, RequestCarriesTheTextAsUtf16WithItsTerminator) {
  const std::string encoded = EncodeHandoverRequest("A1 \xC3\xA9\xF0\x9F\x92\xA1");
  // 1999, then (6 units + terminator) * 2 bytes; the bulb is a surrogate pair.
  EXPECT_EQ(encoded.substr(0, 8), "\xCF\x07\x00\x00\x0E\x00\x00\x00"s);
  EXPECT_EQ(encoded.substr(8), "A\0001\000 \0\xE9\0\x3D\xD8\xA1\xDC\0\0"s);

  // Empty, quoted-command, multibyte UTF-8 and long texts; each is followed by "next", so the
  // decoder must stop at its own message's end.
  for (const std::string& text : {""s, "A1 ON; \"Front Porch\" on"s,
                                  "caf\xC3\xA9 \xF0\x9F\x92\xA1"s, std::string(8195, 'x')}) {
    const std::string bytes = EncodeHandoverRequest(text) + "next";
    // The preset value must be replaced, not appended to, for the equality below to hold.
    std::string decoded = "stale";
    size_t consumed = 0;
    ASSERT_EQ(DecodeHandoverRequest(bytes, decoded, consumed), HandoverDecode::Complete);
    EXPECT_EQ(decoded, text);
    EXPECT_EQ(consumed, bytes.size() - 4);
    // One byte short of the message must wait for more data, never yield a shorter text.
    EXPECT_EQ(DecodeHandoverRequest(bytes.substr(0, consumed - 1), decoded, consumed),
              HandoverDecode::Incomplete);
  }
}

TEST(HandoverMessageTest, ForeignOrBrokenRequestsAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    HandoverDecode expected;
  };
  const Case cases[] = {
      {"short header", "\xCF\x07\x00"s, HandoverDecode::Incomplete},
      {"other identifier", "\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00"s, HandoverDecode::Invalid},
      {"odd byte count", "\xCF\x07\x00\x00\x03\x00\x00\x00\x41\x00\x00"s, HandoverDecode::Invalid},
      {"no room for a terminator", "\xCF\x07\x00\x00\x00\x00\x00\x00"s, HandoverDecode::Invalid},
      {"too long", "\xCF\x07\x00\x00\x00\x00\x10\x00"s, HandoverDecode::Invalid},
  };
  for (const Case& c : cases) {
    std::string text;
    size_t consumed = 0;
    EXPECT_EQ(DecodeHandoverRequest(c.bytes, text, consumed), c.expected) << c.name;
  }
  // A lone surrogate and a text that stops before its terminator still decode safely.
  std::string text;
  size_t consumed = 0;
  // The four body bytes hold a high surrogate without its partner and then 'A', with no
  // terminator.
  ASSERT_EQ(
      DecodeHandoverRequest("\xCF\x07\x00\x00\x04\x00\x00\x00\x00\xD8\x41\x00"s, text, consumed),
      HandoverDecode::Complete);
  EXPECT_EQ(text,
            "\xEF\xBF\xBD"
            "A");
}

TEST(HandoverMessageTest, AnswerRoundTripsAndIsMadeSafeToPrint) {
  for (const HandoverAnswer& answer :
       {HandoverAnswer{true, false, ""}, HandoverAnswer{false, false, ""},
        HandoverAnswer{true, true, "Missing X10 Function: \"A1 XX\""}}) {
    // Opposite flags and "stale" start in the output, so each equality proves the decoder wrote
    // that field.
    HandoverAnswer decoded{!answer.taken, !answer.failed, "stale"};
    const std::string bytes = EncodeHandoverAnswer(answer);
    ASSERT_EQ(DecodeHandoverAnswer(bytes, decoded), HandoverDecode::Complete);
    EXPECT_EQ(decoded.taken, answer.taken);
    EXPECT_EQ(decoded.failed, answer.failed);
    EXPECT_EQ(decoded.message, answer.message);
    EXPECT_EQ(DecodeHandoverAnswer(bytes.substr(0, bytes.size() - 1), decoded),
              HandoverDecode::Incomplete);
  }
  HandoverAnswer decoded;
  // The escape byte comes back as '?' and the invalid UTF-8 byte as the UTF-8 form of U+FFFD, so
  // no raw control byte reaches a printout.
  ASSERT_EQ(DecodeHandoverAnswer(EncodeHandoverAnswer({true, true, "bad\x1B[2Jtext\xFF"}), decoded),
            HandoverDecode::Complete);
  EXPECT_EQ(decoded.message, "bad?[2Jtext\xEF\xBF\xBD");
  // A buffer that does not begin as an encoded answer is Invalid, not Incomplete.
  EXPECT_EQ(DecodeHandoverAnswer("\x02\0\0\0\0\0\0\0\0\0\0\0"s, decoded), HandoverDecode::Invalid);
}

}  // namespace
}  // namespace vantrel
