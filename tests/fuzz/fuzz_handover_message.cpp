// Any bytes as a hand-over request and as an answer: decoding never reads past the bytes,
// a decoded text is valid UTF-8 that encodes back to the same text, and a decoded answer
// is safe to print and encodes back to the same answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/handover_message.h"

namespace {

using namespace vantrel;

// The decoders promise well-formed UTF-8: a re-decode through UTF-16 leaves it unchanged.
bool ValidUtf8(const std::string& text) {
  return Utf8FromUtf16(Utf16FromUtf8(text)) == text;
}

void CheckRequest(std::string_view bytes) {
  std::string text = "stale";
  size_t consumed = 0;
  const HandoverDecode decoded = DecodeHandoverRequest(bytes, text, consumed);
  if (decoded != HandoverDecode::Complete) return;
  if (consumed < 10 || consumed > bytes.size()) __builtin_trap();
  if (!ValidUtf8(text) || text.find('\0') != std::string::npos) __builtin_trap();

  const std::string again = EncodeHandoverRequest(text) + "after";
  std::string text2;
  size_t consumed2 = 0;
  const HandoverDecode redecoded = DecodeHandoverRequest(again, text2, consumed2);
  // A text too long for any request (one sent without its terminator) is refused whole,
  // never cut short.
  if (Utf16FromUtf8(text).size() * 2 + 2 > kMaxHandoverTextBytes) {
    if (redecoded != HandoverDecode::Invalid) __builtin_trap();
    return;
  }
  if (redecoded != HandoverDecode::Complete || text2 != text) __builtin_trap();
  if (consumed2 != again.size() - 5) __builtin_trap();
  // Cut anywhere, the request waits for the rest.
  for (size_t cut : {size_t{0}, size_t{7}, consumed2 / 2, consumed2 - 1}) {
    if (DecodeHandoverRequest(std::string_view(again).substr(0, cut), text2, consumed2) !=
        HandoverDecode::Incomplete)
      __builtin_trap();
  }
}

void CheckAnswer(std::string_view bytes) {
  HandoverAnswer answer{true, true, "stale"};
  if (DecodeHandoverAnswer(bytes, answer) != HandoverDecode::Complete) return;
  if (!ValidUtf8(answer.message)) __builtin_trap();
  for (const char c : answer.message) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
  }

  const std::string again = EncodeHandoverAnswer(answer);
  HandoverAnswer answer2;
  if (DecodeHandoverAnswer(again, answer2) != HandoverDecode::Complete) __builtin_trap();
  if (answer2.taken != answer.taken || answer2.failed != answer.failed) __builtin_trap();
  // A message made longer by its replacement characters is cut to the room of an answer.
  if (answer.message.size() <= kMaxHandoverMessageBytes && answer2.message != answer.message)
    __builtin_trap();
  if (DecodeHandoverAnswer(std::string_view(again).substr(0, again.size() - 1), answer2) !=
      HandoverDecode::Incomplete)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes are read as they arrive over the socket: copied, so that a read past the
  // end is caught.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckRequest(bytes);
  CheckAnswer(bytes);
  // A request is also tried with the identifier in front, so that the fuzzer reaches the
  // text with most inputs.
  std::string request = EncodeHandoverRequest("").substr(0, 4);
  request += bytes;
  CheckRequest(request);
  return 0;
}
