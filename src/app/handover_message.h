// The hand-over between copies of the program, as bytes. A later copy sends the identifier
// 1999, the byte count and its command line as UTF-16 text (little-endian) with its
// terminator. The running copy answers 1 (taken) or 0 (refused), then whether the text
// failed and the message to show: at once for an ordinary copy, after the text ran for a
// copy in simple mode, so that `vantrel simple ...` exits with the truth. Everything is
// checked, since any program of the same user can connect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr int32_t kHandoverIdentifier = 1999;
// Room for the longest command text (8195 bytes, so at most 8195 UTF-16 units) and its
// terminator.
inline constexpr uint32_t kMaxHandoverTextBytes = (8195 + 1) * 2;
inline constexpr uint32_t kMaxHandoverMessageBytes = 4096;

enum class HandoverDecode { Incomplete, Invalid, Complete };

std::string EncodeHandoverRequest(std::string_view commandLine);
// Complete: `commandLine` holds the text (UTF-8) and `consumed` the request's length.
HandoverDecode DecodeHandoverRequest(std::string_view bytes, std::string& commandLine,
                                     size_t& consumed);

struct HandoverAnswer {
  bool taken = false;
  bool failed = false;  // the text ran and reported an error
  std::string message;  // the error for the later copy to print; may be empty
};

std::string EncodeHandoverAnswer(const HandoverAnswer& answer);
HandoverDecode DecodeHandoverAnswer(std::string_view bytes, HandoverAnswer& answer);

// UTF-8 and UTF-16 without loss for valid text; a malformed sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace vantrel
