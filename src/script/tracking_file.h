// The tracking file: a text log of every step of a script run with the time since the
// previous step. Its state is one for the whole program, shared by all runs and threads;
// F_FILE=N / T / F lines of a script switch it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/tagged_file_context.h"
#include "script/tagged_file_spec.h"

namespace vantrel {

inline constexpr const char* kDefaultTrackingPath = "DefaultTrackingFile.txt";

void SetTrackingPath(std::string path);
std::string TrackingPath();
bool TrackingOn();
// Back to the state at start-up: off, appending, no previous record, default path.
void ResetTrackingState();

// Appends the record "t=<seconds since the previous record>s Line <n>: <text>" (with the
// file's headers where due) while tracking is on. 0 written or tracking off, 1 failed
// (reported).
int32_t WriteTrackingRecord(const TaggedFileSpec& spec, std::string_view text,
                            TaggedFileContext& context);

// F_FILE states: 'T' resume (append), 'N' new file, 'F' stop. Writes the state's record
// ("File_File=T", ...) as well. 0 done, 1 the record failed (reported; the state is
// switched anyway).
int32_t SwitchTracking(char state, const TaggedFileSpec& spec, TaggedFileContext& context);

}  // namespace vantrel
