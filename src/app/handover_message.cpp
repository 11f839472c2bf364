/*
 * Builds and reads the two handover messages: a request that carries a command line as
 * little-endian UTF-16 with a zero terminator behind an 8-byte header (identifier, byte count),
 * and an answer of taken and failed flags plus a byte-counted UTF-8 message behind a 12-byte
 * header. Both decoders return Incomplete until the whole message is in `bytes`, Invalid when a
 * header field is out of range, and Complete otherwise. The request decoder also reports how many
 * bytes it used. Text passes between UTF-8 and UTF-16 through NextCodePoint and AppendUtf8, and
 * malformed input becomes U+FFFD instead of failing.
 */
#include "app/handover_message.h"

namespace vantrel {
namespace {

constexpr size_t kRequestHeaderBytes = 8;  // identifier, byte count
constexpr size_t kAnswerHeaderBytes = 12;  // answer, failed, message byte count
constexpr char32_t kReplacement = 0xFFFD;

// Lowest byte first: 0x01020304 appends 04 03 02 01.
void PutUint32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads back the order PutUint32 wrote; the caller must already have checked that four bytes exist
// at `at`.
uint32_t GetUint32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// One to four bytes chosen by range: U+00E9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The code point that starts at `at`, and how many bytes it takes (at least one).
char32_t NextCodePoint(std::string_view text, size_t at, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  length = 1;
  size_t extra = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  // The last continuation byte sits at at+extra, so it must be below the size; a cut-off sequence
  // uses one byte and yields U+FFFD.
  if (at + extra >= text.size()) return kReplacement;
  for (size_t i = 1; i <= extra; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values beyond U+10FFFF and
  // surrogates; length stays 1, so the next byte is read as a new lead.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  length = extra + 1;
  return code;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const char32_t code = NextCodePoint(text, at, length);
    at += length;
    // Split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving D800+0x3D = D83D and
    // DC00+0x200 = DE00.
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    char32_t code = text[at];
    // A high surrogate is combined only when a low one follows; every other surrogate unit becomes
    // U+FFFD.
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
        text[at + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[at + 1] - 0xDC00);
      ++at;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::string EncodeHandoverRequest(std::string_view commandLine) {
  const std::u16string units = Utf16FromUtf8(commandLine);
  std::string out;
  PutUint32(out, static_cast<uint32_t>(kHandoverIdentifier));
  // The count includes the two terminator bytes: "ab" is 2 units, so the count is 6.
  PutUint32(out, static_cast<uint32_t>((units.size() + 1) * 2));
  for (char16_t unit : units) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  out.append(2, '\0');
  return out;
}

HandoverDecode DecodeHandoverRequest(std::string_view bytes, std::string& commandLine,
                                     size_t& consumed) {
  if (bytes.size() < kRequestHeaderBytes) return HandoverDecode::Incomplete;
  const uint32_t identifier = GetUint32(bytes, 0);
  const uint32_t byteCount = GetUint32(bytes, 4);
  // An even count of at least 2 leaves room for the terminator, and the limit bounds what a peer
  // can make this side wait for.
  if (identifier != static_cast<uint32_t>(kHandoverIdentifier) || byteCount < 2 ||
      byteCount > kMaxHandoverTextBytes || byteCount % 2 != 0) {
    return HandoverDecode::Invalid;
  }
  // The size is already at least the header here, so the subtraction cannot wrap.
  if (bytes.size() - kRequestHeaderBytes < byteCount) return HandoverDecode::Incomplete;
  std::u16string units;
  for (size_t at = kRequestHeaderBytes; at < kRequestHeaderBytes + byteCount; at += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                static_cast<unsigned char>(bytes[at + 1]) << 8);
    // Units after the first zero are dropped, but `consumed` still covers the whole byteCount.
    if (unit == 0) break;  // the terminator
    units.push_back(unit);
  }
  commandLine = Utf8FromUtf16(units);
  consumed = kRequestHeaderBytes + byteCount;
  return HandoverDecode::Complete;
}

std::string EncodeHandoverAnswer(const HandoverAnswer& answer) {
  // The cut is by bytes and may split a code point; the decoder turns the split bytes into
  // replacement characters.
  const std::string_view message =
      std::string_view(answer.message).substr(0, kMaxHandoverMessageBytes);
  std::string out;
  PutUint32(out, answer.taken ? 1 : 0);
  PutUint32(out, answer.failed ? 1 : 0);
  PutUint32(out, static_cast<uint32_t>(message.size()));
  out.append(message);
  return out;
}

HandoverDecode DecodeHandoverAnswer(std::string_view bytes, HandoverAnswer& answer) {
  if (bytes.size() < kAnswerHeaderBytes) return HandoverDecode::Incomplete;
  const uint32_t taken = GetUint32(bytes, 0);
  const uint32_t failed = GetUint32(bytes, 4);
  const uint32_t messageBytes = GetUint32(bytes, 8);
  // Flags other than exactly 0 or 1 make the answer Invalid.
  if (taken > 1 || failed > 1 || messageBytes > kMaxHandoverMessageBytes)
    return HandoverDecode::Invalid;
  if (bytes.size() - kAnswerHeaderBytes < messageBytes) return HandoverDecode::Incomplete;
  answer.taken = taken == 1;
  answer.failed = failed == 1;
  // The later copy prints the message: valid UTF-8 without control characters, so that
  // no escape sequence reaches the terminal.
  answer.message = Utf8FromUtf16(Utf16FromUtf8(bytes.substr(kAnswerHeaderBytes, messageBytes)));
  // Bytes of multibyte sequences are 0x80 or above and stay untouched; only single-byte controls
  // become '?'.
  for (char& c : answer.message)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return HandoverDecode::Complete;
}

}  // namespace vantrel
