// Whole-file read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "services/text.h"

// The file's bytes; the empty buffer on any failure, for an empty file and
// for a file of 2 GiB or more.
ByteBuffer ReadWholeFile(const Text& path);

struct FilePlatform;
class WholeFile;

// Reads file after file whole, each into a block of memory that it keeps for
// the next one: fresh memory for every file would cost more than the read
// (under Wine a fault a page). A file opens as ReadWholeFile opens it (shared
// with other readers only), its length is taken once, and one read of that
// length fills the block. The block it keeps is as large as the largest file
// it has read up to kKeptBytes; a larger file is read into a block of its own,
// given back once its WholeFile goes. Memory that cannot be had is that
// file's failure. One thread uses a reader, and the reader outlives what it
// read.
class WholeFileReader {
 public:
  static constexpr std::size_t kKeptBytes = std::size_t{4} << 20;

  WholeFileReader() = default;
  ~WholeFileReader();
  WholeFileReader(const WholeFileReader&) = delete;
  WholeFileReader& operator=(const WholeFileReader&) = delete;

  // The file at path through the real platform, or through api.
  WholeFile Read(const Text& path);
  WholeFile Read(const FilePlatform& api, const Text& path);
  // Lets go of the block it keeps; a block still held by a WholeFile is let
  // go when that goes. The next Read keeps a block again.
  void Done();

 private:
  friend class WholeFile;
  struct Block {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    void (*release)(void*) = nullptr;
  };
  static void Free(Block& block);
  // A block a WholeFile is done with: kept for the next file (the larger of
  // two), or let go.
  void TakeBack(Block block);

  Block kept_;
  bool keeping_ = true;
};

// A file's bytes as a WholeFileReader read them, held until this goes; its
// block then goes back to the reader.
class WholeFile {
 public:
  WholeFile() = default;
  ~WholeFile();
  WholeFile(WholeFile&& other) noexcept;
  WholeFile& operator=(WholeFile&& other) noexcept;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // The file's bytes, or those a file that shrank meanwhile delivered; empty
  // on failure.
  std::span<const std::uint8_t> bytes() const { return {block_.data, size_}; }
  // 0 when bytes were read; otherwise the system's error code (a GetLastError
  // value): that of the step that failed, ERROR_HANDLE_EOF for an empty file
  // (or one that delivered nothing), ERROR_FILE_TOO_LARGE for one of 2 GiB or
  // more, ERROR_NOT_ENOUGH_MEMORY where no block could be had.
  unsigned long error() const { return error_; }

 private:
  friend class WholeFileReader;
  void Release();

  WholeFileReader* reader_ = nullptr;
  WholeFileReader::Block block_;
  std::size_t size_ = 0;
  unsigned long error_ = 0;
};
// Replaces the file's content with data; true when every byte is written and
// the file is in place.
bool WriteWholeFile(const Text& path, const ByteBuffer& data);

// What a whole-file write came to, for a caller that tells the user.
struct FileWriteOutcome {
  // Every byte is written and the file is in place under the name asked for.
  bool written = false;
  // On failure, the system's error code of the step that failed (a
  // GetLastError value, for FormatMessageA); 0 on success.
  unsigned long error = 0;
  // On failure, a file other than the target that now holds the new bytes
  // (the target's old content is gone and the new content could not be put
  // in its place): the user must be told its name. Empty otherwise.
  Text bytesKeptIn;
  // On failure, a file other than the target that holds the target's old
  // content (moved aside for the replace and not put back): the user must be
  // told its name as well. Empty otherwise.
  Text oldBytesKeptIn;
  // A temporary file of the write that could not be removed, left in the
  // target's folder. Empty otherwise.
  Text leftBehind;
  // On failure, the target holds neither its old content nor the new one
  // whole: it was written part way, and neither putting the old content back
  // nor removing the file it was made as worked. The user must be told that
  // the file is damaged.
  bool damaged = false;
};

// What a write does with a file that already has the name.
enum class ExistingFile {
  Replace,  // the file's content is replaced (Save As, after the user agreed)
  Keep,     // the file stays as it is and nothing is written: the outcome's error is
            // ERROR_FILE_EXISTS, also when the name was taken while the write was under way
};

// WriteWholeFile with the outcome in full.
FileWriteOutcome WriteWholeFileWithOutcome(const Text& path, const ByteBuffer& data,
                                           ExistingFile existing = ExistingFile::Replace);

// The system's own text for an error code (FormatMessageA), without its line
// end, followed by the code; "错误代码 n" alone where the system has no text.
Text SystemErrorText(unsigned long error);
