// A test fixture around an isolated ProgramCore (isolated_program_core.h): a program
// directory of its own for each test, the simulated CM17A on a virtual clock, the frames
// it decoded, and the error record cleared before and after.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/inert_adapters.h"
#include "app/isolated_program_core.h"
#include "app/program_core_parts.h"
#include "support/clock.h"
#include "support/error_record.h"

namespace vantrel {

class IsolatedCoreTest : public ::testing::Test {
 protected:
  IsolatedCoreTest() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory =
        std::filesystem::temp_directory_path() / ("vantrel-core-" + std::to_string(getpid()) + "-" +
                                                  test->test_suite_name() + "-" + test->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    ClearError();
  }
  ~IsolatedCoreTest() override {
    core.reset();
    ClearError();
    std::error_code ignored;
    std::filesystem::permissions(directory / "Vantrel.ini", std::filesystem::perms::owner_all,
                                 ignored);
    std::filesystem::remove_all(directory, ignored);
  }

  // Made at first use, so that a test can write the settings file before.
  ProgramCore& Core() {
    if (!core) core = MakeIsolatedProgramCore(directory.string(), clock, frames, refusing);
    return *core;
  }
  int32_t Run(const std::string& text) {
    return PartsOf(Core()).Interpreter().RunCommandText(text);
  }
  // The commands of the frames the simulated CM17A decoded, oldest first.
  std::vector<std::string> Frames() {
    std::vector<std::string> commands;
    for (const DecodedRfFrame& frame : PartsOf(Core()).Simulated()->Frames())
      commands.push_back(frame.command);
    return commands;
  }

  VirtualClock clock;
  std::ostringstream frames;
  RefusingDeviceOpener refusing;
  std::filesystem::path directory;
  std::unique_ptr<ProgramCore> core;
};

}  // namespace vantrel
