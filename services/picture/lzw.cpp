#include "services/picture/lzw.h"

#include <algorithm>

bool SkipSubBlocks(ByteReader& in) {
  for (;;) {
    const std::uint8_t length = in.U8();
    if (in.Failed()) return false;
    if (length == 0) return true;
    if (!in.Skip(length)) return false;
  }
}

LzwDecoder::LzwDecoder(ByteReader& in, unsigned minCodeSize)
    : in_(in),
      minCodeSize_(minCodeSize),
      clear_(1u << minCodeSize),
      codeSize_(minCodeSize + 1),
      next_(clear_ + 2) {
  for (unsigned i = 0; i < clear_; ++i) {
    suffix_[i] = static_cast<std::uint16_t>(i);
    length_[i] = 1;
  }
}

bool LzwDecoder::NextBlock() {
  if (ended_) return false;
  const std::uint8_t length = in_.U8();
  // A block cut short by the end of the file still gives the bytes it has.
  const std::size_t available = std::min<std::size_t>(length, in_.Remaining());
  if (in_.Failed() || available == 0) {
    ended_ = true;
    return false;
  }
  block_ = in_.Take(available);
  blockAt_ = 0;
  return true;
}

int LzwDecoder::NextCode() {
  while (bitCount_ < codeSize_) {
    if (blockAt_ == block_.size() && !NextBlock()) return -1;
    bits_ |= std::uint32_t{block_[blockAt_++]} << bitCount_;
    bitCount_ += 8;
  }
  const auto code = static_cast<int>(bits_ & ((1u << codeSize_) - 1));
  bits_ >>= codeSize_;
  bitCount_ -= codeSize_;
  return code;
}

void LzwDecoder::WriteString(unsigned code, std::size_t count, std::uint16_t* out) const {
  // Counted, so that the string never leaves out whatever the table holds; a
  // prefix is always an older code, so the walk ends at an index.
  for (std::size_t i = count; i-- > 1;) {
    out[i] = suffix_[code];
    code = prefix_[code];
  }
  out[0] = static_cast<std::uint16_t>(code);
}

std::size_t LzwDecoder::Read(std::span<std::uint16_t> out) {
  std::size_t written = std::min(out.size(), pendingEnd_ - pendingAt_);
  std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_), written, out.begin());
  pendingAt_ += written;
  while (written < out.size()) {
    const int read = NextCode();
    if (read < 0) break;  // data ended before the end code: the caller keeps what there is
    const auto code = static_cast<unsigned>(read);
    if (code == clear_) {
      codeSize_ = minCodeSize_ + 1;
      next_ = clear_ + 2;
      previous_ = -1;
      continue;
    }
    if (code == clear_ + 1) break;  // the end code

    std::size_t length;
    if (previous_ < 0) {
      if (code >= clear_) {
        broken_ = true;
        break;
      }
      length = 1;
    } else if (code < next_) {
      length = length_[code];
    } else if (code == next_ && next_ < kMaxCodes) {
      // The code being defined: the previous string and its own first index.
      length = length_[static_cast<unsigned>(previous_)] + std::size_t{1};
    } else {
      broken_ = true;
      break;
    }

    // Straight into the caller's buffer when the string fits, else through pending_.
    const bool fits = length <= out.size() - written;
    std::uint16_t* const string = fits ? out.data() + written : pending_.data();
    if (code == next_) {
      WriteString(static_cast<unsigned>(previous_), length - 1, string);
      string[length - 1] = string[0];
    } else {
      WriteString(code, length, string);
    }

    if (previous_ >= 0 && next_ < kMaxCodes) {
      const auto previous = static_cast<unsigned>(previous_);
      prefix_[next_] = static_cast<std::uint16_t>(previous);
      suffix_[next_] = string[0];
      length_[next_] = static_cast<std::uint16_t>(length_[previous] + 1);
      ++next_;
    }
    // With minimum code size 1 the first code after a clear already fills the
    // codes of its size, so the size grows before any entry is added.
    if (next_ >= (1u << codeSize_) && codeSize_ < 12) ++codeSize_;
    previous_ = static_cast<int>(code);

    if (fits) {
      written += length;
    } else {
      const std::size_t now = out.size() - written;
      std::copy_n(pending_.begin(), now, out.begin() + static_cast<std::ptrdiff_t>(written));
      written += now;
      pendingAt_ = now;
      pendingEnd_ = length;
    }
  }
  return written;
}
