// A temporary directory for script files, a virtual clock, and a dispatcher that records
// every line that reaches the interpreter with the number of the file line it came from.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "script/tagged_file.h"
#include "script/tracking_file.h"
#include "support/error_record.h"

namespace vantrel::testing {

// Records one dispatcher call: line is spec.lastReadLine at that moment (0 for plain text), and
// text is what the dispatcher received.
struct Delivered {
  int32_t line;
  std::string text;
  // The defaulted comparison lets ElementsAre(Delivered{...}) match whole records.
  bool operator==(const Delivered&) const = default;
};

// Lets gtest print a mismatch as 2:"L2".
inline void PrintTo(const Delivered& delivered, std::ostream* out) {
  *out << delivered.line << ":\"" << delivered.text << "\"";
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs first, so no error left pending by an earlier test reaches this one.
    ClearError();
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-script-XXXXXX");
    // mkdtemp rewrites the XXXXXX in place, which is why a writable std::string buffer is passed.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The tracking file sits in the temporary directory, so TearDown removes it with everything
    // else.
    tracking_.SetPath(Path("tracking.txt"));
  }
  void TearDown() override {
    ClearError();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::string& content) const {
    const std::string path = Path(name);
    // Binary mode writes "\r\n" and NUL bytes unchanged, and the stream closes when Write returns,
    // so the file is complete before a script reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Runs a command text; every delivered line is recorded, then `onLine` decides the
  // dispatcher's result (0 when it is not set).
  int32_t Run(const std::string& text) {
    return RunTaggedText(text, context_,
                         [this](const std::string& line, const TaggedFileSpec& spec) {
                           delivered_.push_back({spec.lastReadLine, line});
                           // With no onLine_ set, every line gets 0.
                           return onLine_ ? onLine_(line, spec) : 0;
                         });
  }

  std::vector<std::string> DeliveredTexts() const {
    std::vector<std::string> texts;
    for (const Delivered& d : delivered_)
      texts.push_back(d.text);
    return texts;
  }
  std::vector<int32_t> DeliveredLines() const {
    std::vector<int32_t> lines;
    for (const Delivered& d : delivered_)
      lines.push_back(d.line);
    return lines;
  }

  static std::string Error() { return PendingError().text; }

  std::filesystem::path dir_;
  VirtualClock clock_;
  DateTimeText dateTime_;
  TrackingFile tracking_;
  // Members are built in declaration order, and context_ comes after clock_, dateTime_ and
  // tracking_, so it receives them already constructed.
  TaggedFileContext context_{clock_, dateTime_, tracking_};
  std::vector<Delivered> delivered_;
  std::function<int32_t(const std::string&, const TaggedFileSpec&)> onLine_;
};

// "L1\nL2\n...Ln\n"
inline std::string NumberedLines(int count) {
  std::string content;
  // A count of 0 gives the empty string.
  for (int i = 1; i <= count; ++i)
    content += "L" + std::to_string(i) + "\n";
  return content;
}

}  // namespace vantrel::testing
