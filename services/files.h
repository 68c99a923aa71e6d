// Whole-file read and write.
#pragma once

#include "services/text.h"

// The file's bytes; the empty buffer on any failure, for an empty file and
// for a file of 2 GiB or more.
ByteBuffer ReadWholeFile(const Text& path);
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
