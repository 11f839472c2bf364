/*
 * Keeps, for up to eight script files, an index of where each line starts and where each tag first
 * appears, so a single line can be read without rescanning. Lines() matches the open file's fstat
 * against the cached indexes, moving a hit to the back, or otherwise scans the file with pread,
 * storing each line's length, an absolute offset every 64 lines and the lower-cased tag names.
 * CountLines, ReadLine and FindTag each open the file afresh and go through Lines(). The mutex
 * guards only the entry list, and indexes are shared as read-only objects through shared_ptr.
 */
#include "script/line_index_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "script/tag_label.h"

namespace vantrel {
namespace {

// When a ninth index is added, the one at the front, used least recently, is dropped.
constexpr size_t kCachedFiles = 8;
// One absolute offset is kept per this many lines; the lines between are summed from
// their lengths (at most 8195 each, so 16 bits).
constexpr size_t kCheckpointStride = 64;
constexpr size_t kReadChunk = 64 * 1024;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

struct LineIndexCache::FileLines {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  std::vector<int64_t> checkpoints;
  std::vector<uint16_t> lengths;
  std::unordered_map<std::string, int32_t> tags;  // lower-case name -> first line

  int32_t Count() const { return static_cast<int32_t>(lengths.size()); }
  int64_t Offset(size_t index) const {
    // For example, index 130 starts from checkpoint 2 (the offset of index 128) and adds the
    // lengths of indexes 128 and 129.
    int64_t offset = checkpoints[index / kCheckpointStride];
    for (size_t i = index - index % kCheckpointStride; i < index; ++i)
      offset += lengths[i];
    return offset;
  }
  bool Describes(const struct stat& status) const {
    // Any difference in device, inode, size, modification time or status-change time makes the
    // index stale. The status-change time also moves when a modification time is set back by hand.
    return device == status.st_dev && inode == status.st_ino && size == status.st_size &&
           SameTime(modified, status.st_mtim) && SameTime(changed, status.st_ctim);
  }
};

// An open regular file with its fstat; closed on destruction.
class LineIndexCache::OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    // `c_str()` would cut such a path at its first NUL, so it is refused as not found.
    if (path.find('\0') != std::string::npos) {
      errno = ENOENT;
      return;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    if (::fstat(fd_, &status_) != 0 || !S_ISREG(status_.st_mode)) {
      // errno is chosen before close() and set after it, so close cannot overwrite it. When fstat
      // fails, `status_` stays zeroed and EINVAL is reported.
      const int error = S_ISDIR(status_.st_mode) ? EISDIR : EINVAL;
      ::close(fd_);
      fd_ = -1;
      errno = error;
    }
  }
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const struct stat& Status() const { return status_; }

 private:
  int fd_ = -1;
  struct stat status_ {};
};

std::shared_ptr<const LineIndexCache::FileLines> LineIndexCache::Lines(const OpenFile& file) {
  const struct stat& status = file.Status();
  {
    // The lock is held only for the lookup and is released before any scan, so other threads are
    // not blocked while a file is read.
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->Describes(status)) {
        auto found = *it;
        entries_.erase(it);
        entries_.push_back(found);
        return found;
      }
    }
  }

  // A file written within the same tick of the file system's clock as the index could be
  // changed again without a new modification time. Such an index serves this fetch only.
  timespec indexedAt{};
  clock_gettime(CLOCK_REALTIME, &indexedAt);
  // A modification time with no nanoseconds is taken as coming from a coarse clock with 2-second
  // ticks, and otherwise 20 ms is assumed. For example, an mtime of 100.0 s indexed at 101.5 s is
  // not settled, because 102 > 101.5.
  const int64_t granularity = status.st_mtim.tv_nsec == 0 ? 2'000'000'000 : 20'000'000;
  bool settled = Nanoseconds(status.st_mtim) + granularity < Nanoseconds(indexedAt);

  auto lines = std::make_shared<FileLines>();
  lines->device = status.st_dev;
  lines->inode = status.st_ino;
  lines->size = status.st_size;
  lines->modified = status.st_mtim;
  lines->changed = status.st_ctim;

  std::string chunk(kReadChunk, '\0');
  std::string current;
  int64_t lineStart = 0;
  int64_t offset = 0;
  auto finishLine = [&] {
    const size_t index = lines->lengths.size();
    // A checkpoint is pushed at every 64th line, so `Offset` never sums more than 63 lengths.
    if (index % kCheckpointStride == 0) lines->checkpoints.push_back(lineStart);
    lines->lengths.push_back(static_cast<uint16_t>(current.size()));
    const std::string_view name = SearchableTagName(current);
    // emplace leaves an existing name untouched, so a tag keeps its first line. Line numbers are
    // 1-based.
    if (!name.empty()) lines->tags.emplace(LowerCase(name), static_cast<int32_t>(index + 1));
    lineStart += static_cast<int64_t>(current.size());
    current.clear();
  };
  // Line counts and numbers are int32, so the scan stops at int32's maximum number of lines.
  constexpr size_t kMaxLines = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  while (lines->lengths.size() < kMaxLines) {
    const ssize_t got = ::pread(file.Descriptor(), chunk.data(), chunk.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    offset += got;
    std::string_view rest(chunk.data(), static_cast<size_t>(got));
    while (!rest.empty() && lines->lengths.size() < kMaxLines) {
      // The window never lets `current` grow beyond kMaxScriptLineBytes. For example, a 20000-byte
      // physical line, feed included, becomes lines of 8195, 8195 and 3610 bytes, which keeps each
      // length within 16 bits.
      const size_t room = kMaxScriptLineBytes - current.size();
      const std::string_view window = rest.substr(0, room);
      const size_t feed = window.find('\n');
      const size_t take = feed == std::string_view::npos ? window.size() : feed + 1;
      current.append(window.substr(0, take));
      rest.remove_prefix(take);
      if (feed != std::string_view::npos || current.size() == kMaxScriptLineBytes) finishLine();
    }
  }
  // A last line without a line feed still counts.
  if (!current.empty() && lines->lengths.size() < kMaxLines) finishLine();
  // If the bytes read differ from the fstat size, the file changed during the scan, and the index
  // is not kept.
  if (offset != status.st_size) settled = false;  // changed while being read

  if (settled) {
    std::lock_guard lock(mutex_);
    entries_.push_back(lines);
    if (entries_.size() > kCachedFiles) entries_.erase(entries_.begin());
  }
  return lines;
}

LineFetch LineIndexCache::CountLines(const std::string& path, int32_t& count) {
  OpenFile file(path);
  if (!file.IsOpen()) return LineFetch::OpenFailed;
  count = Lines(file)->Count();
  return LineFetch::Ok;
}

LineFetch LineIndexCache::ReadLine(const std::string& path, int32_t number, std::string& line,
                                   int32_t& count) {
  line.clear();
  OpenFile file(path);
  if (!file.IsOpen()) return LineFetch::OpenFailed;
  const auto lines = Lines(file);
  count = lines->Count();
  // On PastEnd, `count` is already set for the caller's message.
  if (number < 1 || number > count) return LineFetch::PastEnd;
  const size_t index = static_cast<size_t>(number - 1);
  line.resize(lines->lengths[index]);
  const int64_t offset = lines->Offset(index);
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t got = ::pread(file.Descriptor(), line.data() + done, line.size() - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  // A file that shrank after its index was built gives a shorter line rather than an error.
  line.resize(done);
  return LineFetch::Ok;
}

LineFetch LineIndexCache::FindTag(const std::string& path, std::string_view name, int32_t& line) {
  OpenFile file(path);
  if (!file.IsOpen()) return LineFetch::OpenFailed;
  const auto lines = Lines(file);
  // Names are stored lower-cased, so the lookup finds a tag in any case. The result is 0 when the
  // name is absent.
  const auto found = lines->tags.find(LowerCase(name));
  line = found == lines->tags.end() ? 0 : found->second;
  return LineFetch::Ok;
}

void LineIndexCache::Clear() {
  // Indexes already handed out stay alive through their shared_ptr until their users drop them.
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace vantrel
