/*
 * Text helpers and the byte buffer. Texts are cut by byte count. The separator checks walk a text
 * one character at a time, taking a 936 lead byte and the byte after it as one unit, so a trailing
 * 0x5C inside a double-byte character is never read as a backslash. ByteBuffer owns a malloc'd
 * block that its destructor frees; a move hands the block over and leaves the source empty.
 */
#include "services/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "services/fatal.h"

std::int32_t TextLength(const Text& text) {
  // Texts come from the environment, the file system and our own literals;
  // none reaches 2 GiB, so the count fits.
  return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

Text LeftPart(const Text& text, std::int32_t n) {
  if (n <= 0) return Text();
  return text.substr(0, std::min(static_cast<std::size_t>(n), text.size()));
}

Text RightPart(const Text& text, std::int32_t n) {
  if (n <= 0) return Text();
  std::size_t count = std::min(static_cast<std::size_t>(n), text.size());
  return text.substr(text.size() - count);
}

bool IsLeadByte936(std::uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

std::size_t LengthWithoutClosingSeparators(const Text& text) {
  std::size_t kept = 0;  // end of the last character that is not a backslash
  // For example "ab\\" followed by the pair 0x81 0x5C keeps all five bytes, because the pair
  // counts as one character; "ab\\\\" keeps 2. A lead byte in the last position stands alone and
  // is kept.
  for (std::size_t i = 0; i < text.size();) {
    const bool pair = IsLeadByte936(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size();
    const std::size_t width = pair ? 2 : 1;
    if (pair || text[i] != '\\') kept = i + width;
    i += width;
  }
  return kept;
}

Text WithClosingSeparator(const Text& folder) {
  if (folder.empty()) return folder;
  bool closed = false;
  // closed says whether the last whole character is a separator; a double-byte pair always clears
  // it.
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(folder[i]);
    if (IsLeadByte936(byte) && i + 1 < folder.size()) {
      ++i;
      closed = false;
      continue;
    }
    closed = byte == '\\' || byte == '/';
  }
  return closed ? folder : folder + "\\";
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  // Without this check a self-move would free the block and then keep the freed pointer.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ByteBuffer ByteBuffer::TryAllocate(std::int32_t size) {
  ByteBuffer buffer;
  if (size <= 0) return buffer;
  buffer.data_ = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
  // size_ is set only when malloc succeeds, so a failed allocation leaves the empty buffer.
  if (buffer.data_ != nullptr) buffer.size_ = size;
  return buffer;
}

ByteBuffer ByteBuffer::FromBytes(std::span<const std::uint8_t> bytes) {
  ByteBuffer buffer;
  if (bytes.empty()) return buffer;
  std::int32_t size = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  buffer = TryAllocate(size);
  if (buffer.empty()) ReportAllocationFailure(static_cast<std::size_t>(size));
  std::memcpy(buffer.data_, bytes.data(), static_cast<std::size_t>(size));
  return buffer;
}

ByteBuffer ByteBuffer::Copy() const { return FromBytes(bytes()); }

void ByteBuffer::Truncate(std::int32_t n) {
  // An n outside 0 to size-1 leaves the buffer as it is.
  if (n >= size_ || n < 0) return;
  // Freeing at zero keeps the rule that the empty buffer owns no memory.
  if (n == 0) {
    std::free(data_);
    data_ = nullptr;
  }
  size_ = n;
}
