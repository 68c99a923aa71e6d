// GIF's data sub-blocks and variable-length LZW, shared by the GIF reader and
// the GIF player. LZW codes of up to 12 bits, least significant bit first, are
// read across an image's data sub-blocks and decoded into palette indexes.
//
// Limits: minimum code size 1..11 (indexes below 2048); the table holds 4096
// codes and, once full, is kept until a clear code. Every string goes out of a
// fixed-size table, so no input makes the decoder allocate or write out of
// bounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "services/picture/byte_reader.h"

// Skips a chain of data sub-blocks up to and including its zero terminator;
// false when the file ends first.
bool SkipSubBlocks(ByteReader& in);

class LzwDecoder {
 public:
  static constexpr std::size_t kMaxCodes = 4096;

  // `in` stands at the image's first data sub-block, just past the minimum
  // code size byte; minCodeSize is 1..11. The decoder reads from `in` as it
  // goes, and `in` must outlive it.
  LzwDecoder(ByteReader& in, unsigned minCodeSize);

  // Fills `out` with the next indexes and returns how many it wrote: all of
  // `out` until the data stops, fewer once it has. A string that does not fit
  // goes on in the next call. No code is read once `out` is full.
  std::size_t Read(std::span<std::uint16_t> out);

  // Why the data stopped: true for a code not yet in the table; false for
  // the end code, the sub-blocks' terminator or the end of the file.
  bool Broken() const { return broken_; }

 private:
  // The next code of the current size, or -1 when the data has ended.
  int NextCode();
  bool NextBlock();
  // Writes the count indexes of code's string to out (count is its length).
  void WriteString(unsigned code, std::size_t count, std::uint16_t* out) const;

  ByteReader& in_;
  Bytes block_;  // the current data sub-block
  std::size_t blockAt_ = 0;
  std::uint32_t bits_ = 0;
  unsigned bitCount_ = 0;
  bool ended_ = false;
  bool broken_ = false;

  unsigned minCodeSize_;
  unsigned clear_;
  unsigned codeSize_;
  unsigned next_;      // the code the next table entry gets
  int previous_ = -1;  // the last code read since a clear, or -1
  std::array<std::uint16_t, kMaxCodes> prefix_{};
  std::array<std::uint16_t, kMaxCodes> suffix_{};  // the last index of each code's string
  std::array<std::uint16_t, kMaxCodes> length_{};  // of each code's string
  // The rest of a string that did not fit in the caller's buffer.
  std::array<std::uint16_t, kMaxCodes> pending_;
  std::size_t pendingAt_ = 0, pendingEnd_ = 0;
};
