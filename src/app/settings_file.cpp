#include "app/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>

#include "app/program_files.h"
#include "support/error_record.h"
#include "support/list_number.h"
#include "support/text.h"
#include "timers/timers_section.h"

namespace vantrel {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// The next line as fgets reads it into a buffer of kMaxLineBytes + 1: at most
// kMaxLineBytes bytes, with its line feed when that fits. False at the end of the file.
bool ReadRawLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = 0;
  while (line.size() < SettingsFile::kMaxLineBytes && (c = std::getc(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}

// Leading white space skipped, cut at the first line feed (or else the first carriage
// return), a list number such as "12." removed unless `keepListNumber` (the timers keep
// each line as written, so that a line they cannot read is written back unchanged).
std::string PrepareLine(const std::string& raw, bool keepListNumber = false) {
  std::string_view line(raw);
  line.remove_prefix(SkipSpace(line, 0));
  size_t cut = line.find('\n');
  if (cut == std::string_view::npos) cut = line.find('\r');
  if (cut != std::string_view::npos) line = line.substr(0, cut);
  if (!keepListNumber) line.remove_prefix(StripListNumber(line));
  return std::string(line);
}

// A line that begins with '[' and holds a ']' names the current section: "[OPTIONS]".
// True for such a header line.
bool TakeHeaderName(const std::string& line, std::string& headerName) {
  if (line.empty() || line[0] != '[') return false;
  const size_t close = line.find(']');
  if (close == std::string::npos) return false;
  headerName = line.substr(0, close + 1);
  return true;
}

// Offers `position` to one reader; a reader never moves the position backwards or past
// the end of the line.
int32_t Offer(const CommandHandler& reader, const std::string& line, size_t& position) {
  size_t newPosition = position;
  const int32_t result = reader(line, position, newPosition);
  if (newPosition > position) position = std::min(newPosition, line.size());
  return result;
}

bool WriteAll(int descriptor, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

// A kept section as it was read; its last line may have had no line feed.
void WriteKept(std::ostream& out, const std::string& text) {
  out << text;
  if (!text.empty() && text.back() != '\n') out << '\n';
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

ProductIdentity DefaultProductIdentity() {
  return {kProgramName, "Vantrel Stand Alone Control", VANTREL_VERSION, __DATE__,
          "the Vantrel developers"};
}

SettingsFile::SettingsFile(std::string path, ProductIdentity identity)
    : path_(std::move(path)), identity_(std::move(identity)) {}

void SettingsFile::SetOptionsSection(CommandHandler reader, SectionWriter writer) {
  optionsReader_ = std::move(reader);
  optionsWriter_ = std::move(writer);
}

void SettingsFile::AddSectionReader(CommandHandler reader) {
  readers_.push_back({std::move(reader), false});
}

void SettingsFile::AddGroupsReader(CommandHandler reader) {
  readers_.push_back({std::move(reader), true});
}

void SettingsFile::AddSectionWriter(std::vector<std::string> headers, SectionWriter writer) {
  writers_.push_back({std::move(headers), std::move(writer)});
}

bool SettingsFile::WrittenByAWriter(const std::string& header) const {
  for (const Writer& writer : writers_)
    for (const std::string& own : writer.headers)
      if (EqualsIgnoringCase(own, header)) return true;
  return false;
}

void SettingsFile::WriteKeptSections(std::ostream& out, const std::string& after) const {
  for (const KeptSection& kept : keptSections_)
    if (EqualsIgnoringCase(kept.after, after) ||
        (after.empty() && EqualsIgnoringCase(kept.after, "[OPTIONS]")))
      WriteKept(out, kept.text);
}

void SettingsFile::SetClearGroups(std::function<void()> clearGroups) {
  clearGroups_ = std::move(clearGroups);
}

void SettingsFile::SetCheckGroups(std::function<int32_t()> checkGroups) {
  checkGroups_ = std::move(checkGroups);
}

std::string SettingsFile::ComposeControlFile() const {
  std::ostringstream out;
  out << "// " << identity_.programName << ".exe " << identity_.description << ' '
      << identity_.version << ' ' << identity_.buildDate << " INI file by " << identity_.author
      << "\n\n";
  if (optionsWriter_) optionsWriter_(out);
  out << '\n';
  WriteKeptSections(out, "");
  for (const Writer& writer : writers_) {
    writer.write(out);
    for (const std::string& header : writer.headers)
      WriteKeptSections(out, header);
  }
  // Sections that followed one no writer writes ([TIMERS], say) go last, in their order.
  for (const KeptSection& kept : keptSections_)
    if (!kept.after.empty() && !EqualsIgnoringCase(kept.after, "[OPTIONS]") &&
        !WrittenByAWriter(kept.after))
      WriteKept(out, kept.text);
  return out.str();
}

int32_t SettingsFile::WriteControlFile() const {
  if (unreadable_) {
    ReportMessage("Control File Not Written, It Could Not Be Read: %s", path_.c_str());
    return 0;
  }
  const std::string text = ComposeControlFile();
  // The new text goes to a file of its own first; the old settings are replaced only by
  // the rename of a complete file that is already on disk.
  const std::string temporary = path_ + ".tmp";
  ::unlink(temporary.c_str());  // left by a write that was killed
  const int descriptor =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    if (Exists(path_))
      ReportMessage("Failed Set Normal Attributes for Control File: %s", path_.c_str());
    else
      ReportMessage("Failed to Write Control File: %s", path_.c_str());
    return 0;
  }
  bool written = WriteAll(descriptor, text) && ::fsync(descriptor) == 0 &&
                 ::fchmod(descriptor, S_IRUSR | S_IWUSR) == 0;
  written = ::close(descriptor) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    ReportMessage("Failed to Write Control File: %s", path_.c_str());
    return 0;
  }
  SyncDirectoryOf(path_);
  return 1;
}

int32_t SettingsFile::ReadControlFile(const std::string& path) {
  FilePointer file(std::fopen(path.c_str(), "r"));
  const bool ownFile = path == path_;
  struct stat status {};
  if (file && (::fstat(::fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode))) {
    file.reset();  // a directory opens, but holds no lines
  }
  if (!file) {
    if (ownFile && Exists(path)) unreadable_ = true;
    ReportMessage("Failed to Open Control File: %s", path.c_str());
    return -2;
  }
  if (ownFile) unreadable_ = false;
  keptSections_.clear();
  const std::string reset = "[]";
  size_t unused = 0;
  if (optionsReader_) optionsReader_(reset, 0, unused);
  for (const Reader& reader : readers_)
    reader.handler(reset, 0, unused);
  if (clearGroups_) clearGroups_();
  auto resetGroups = [&] {
    for (const Reader& reader : readers_)
      if (reader.groups) reader.handler(reset, 0, unused);
  };

  std::string raw;
  std::string headerName;
  // Groups first, twice, so that a group may name a group defined further down.
  for (int pass = 0; pass < 2; ++pass) {
    std::rewind(file.get());
    resetGroups();
    headerName.clear();
    while (ReadRawLine(file.get(), raw)) {
      const std::string line = PrepareLine(raw);
      TakeHeaderName(line, headerName);
      if (headerName.empty() || headerName == reset) continue;
      size_t position = SkipSpace(line, 0);
      while (position < line.size()) {
        const size_t passStart = position;
        for (const Reader& reader : readers_)
          if (reader.groups) Offer(reader.handler, line, position);
        position = SkipSpace(line, position);
        if (position == passStart) break;
      }
    }
  }

  std::rewind(file.get());
  resetGroups();
  headerName.clear();
  int32_t result = 0;
  auto checkGroups = [&] {
    if (checkGroups_ && checkGroups_() < 0) result = -1;
  };
  std::string knownHeader;  // the last header a reader took
  bool keeping = false;     // inside a section no reader knows
  while (ReadRawLine(file.get(), raw)) {
    const std::string line = PrepareLine(raw, EqualsIgnoringCase(headerName, kTimersSectionHeader));
    const bool headerLine = TakeHeaderName(line, headerName);
    if (headerName.empty()) continue;  // above the first section
    if (keeping && !headerLine) {
      keptSections_.back().text += raw;
      continue;
    }
    keeping = false;
    if (headerLine && headerName == reset) {
      // "[]" tells the readers that a read begins: in the file it is a section no reader
      // knows, kept as it stands.
      keptSections_.push_back({knownHeader, raw});
      keeping = true;
      continue;
    }
    size_t position = SkipSpace(line, 0);
    while (position < line.size()) {
      const size_t passStart = position;
      if (optionsReader_) {
        const int32_t options = Offer(optionsReader_, line, position);
        // EXIT or QUIT: stop reading, but a failure met before it still counts.
        if (options == 1) {
          checkGroups();
          return result | 1;
        }
        if (options < 0) result = -1;
      }
      for (const Reader& reader : readers_)
        if (Offer(reader.handler, line, position) < 0) result = -1;
      position = SkipSpace(line, position);
      if (position == passStart) break;
    }
    if (headerLine && position == 0) {
      // No reader knows this section: keep it whole, to be written back in its place.
      keptSections_.push_back({knownHeader, raw});
      keeping = true;
      continue;
    }
    if (headerLine) knownHeader = headerName;
    const size_t left = line.size() - std::min(position, line.size());
    if (left >= 3 && line[position + 1] != '/' && line[position + 2] != '/') {
      ReportMessage("Invalid command for header %s: %s", headerName.c_str(),
                    line.c_str() + position);
      result = -1;
    }
  }
  checkGroups();
  return result;
}

}  // namespace vantrel
