// The settings file frame: the header line, [OPTIONS] and the subsystems' sections on
// writing; on reading, the header lines that switch the section readers on and off, the
// two group pre-read passes and the report of text that no section takes. The sections
// themselves belong to their subsystems, which register a reader and a writer here.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "support/command_handler.h"
#include "support/section_reader.h"

namespace vantrel {

// The values the header line of the settings file and the About box show.
struct ProductIdentity {
  std::string programName;
  std::string description;
  std::string version;
  std::string buildDate;
  std::string author;
};
ProductIdentity DefaultProductIdentity();

// Writes one section, its header line first, ending with an empty line.
using SectionWriter = std::function<void(std::ostream& out)>;

class SettingsFile {
 public:
  static constexpr size_t kMaxLineBytes = 8195;

  explicit SettingsFile(std::string path, ProductIdentity identity = DefaultProductIdentity());

  const std::string& Path() const { return path_; }

  // [OPTIONS]: its reader is always offered a position first, and returning 1 (EXIT or
  // QUIT) stops the read; its writer writes "[OPTIONS]" and the option lines.
  void SetOptionsSection(CommandHandler reader, SectionWriter writer);
  // Readers are offered each position in the order they were added, after [OPTIONS].
  void AddSectionReader(CommandHandler reader);
  // The [GROUPS] reader takes its place in that order like the others, and is also the only
  // reader of the two passes that read every group before anything else.
  void AddGroupsReader(CommandHandler reader);
  // Sections are written in the order their writers were added. `headers` names the
  // sections a writer writes, so that sections this build does not read are written back
  // after the section they followed.
  void AddSectionWriter(SectionWriter writer) { AddSectionWriter({}, std::move(writer)); }
  void AddSectionWriter(std::vector<std::string> headers, SectionWriter writer);
  // Empties the room-group list before a read.
  void SetClearGroups(std::function<void()> clearGroups);
  // Called once every line was read (also after EXIT or QUIT): refuses the groups that no
  // longer hold as they would be read from the written file. 0, or -1 (reported).
  void SetCheckGroups(std::function<int32_t()> checkGroups);

  // The whole text WriteControlFile() writes.
  std::string ComposeControlFile() const;
  // Writes the file through a temporary file that replaces the old one only once it is
  // complete and on disk; leaves it readable and writable by its owner only (0600,
  // whatever the umask: it may hold a password). 1 written, 0 failed
  // (reported; the old file is untouched). A settings file that exists but could not be
  // read is never written over: what it holds would be lost.
  int32_t WriteControlFile() const;
  // 1 EXIT or QUIT met in [OPTIONS] (reading stops there); -2 the file cannot be opened;
  // otherwise 0, or -1 when a line was invalid or a section command failed (reported).
  // A section whose header no reader knows (one a later version writes) is kept as it
  // stands and written back after the section it followed.
  int32_t ReadControlFile(const std::string& path);

 private:
  struct Reader {
    CommandHandler handler;
    bool groups = false;
  };
  struct Writer {
    std::vector<std::string> headers;
    SectionWriter write;
  };
  // A section no reader knows: its lines as read, and the known header it followed
  // (empty when it followed [OPTIONS] or nothing).
  struct KeptSection {
    std::string after;
    std::string text;
  };
  void WriteKeptSections(std::ostream& out, const std::string& after) const;
  bool WrittenByAWriter(const std::string& header) const;

  std::string path_;
  ProductIdentity identity_;
  CommandHandler optionsReader_;
  SectionWriter optionsWriter_;
  std::vector<Reader> readers_;
  std::vector<Writer> writers_;
  std::function<void()> clearGroups_;
  std::function<int32_t()> checkGroups_;
  std::vector<KeptSection> keptSections_;
  bool unreadable_ = false;  // the settings file exists but could not be read
};

}  // namespace vantrel
