// 32-bit only. Windows calls a 32-bit program's callbacks (window procedures,
// enumeration callbacks) with the stack aligned to 4 bytes, while GCC for
// i686 lays out frames as if every function were entered at 16. Here our code
// is entered the way Windows may enter it: through a call whose stack is 4, 8
// or 12 bytes off, beside the aligned case.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "services/picture.h"
#include "services/picture/readers.h"
#include "tests/support/doctest.h"
#include "tests/win32/sample_pictures.h"

// CallWithStackOffset(function, argument, offset): calls function(argument)
// with the stack `offset` bytes short of the 16-byte alignment GCC assumes at
// a function's entry (esp + 4 a multiple of 16 there).
extern "C" void CallWithStackOffset(void (*function)(void*), void* argument, unsigned offset);
asm(R"(
  .text
  .globl _CallWithStackOffset
_CallWithStackOffset:
  pushl %ebp
  movl %esp, %ebp
  movl 8(%ebp), %eax
  movl 12(%ebp), %ecx
  movl 16(%ebp), %edx
  andl $-16, %esp
  subl $12, %esp
  subl %edx, %esp
  pushl %ecx
  call *%eax
  movl %ebp, %esp
  popl %ebp
  ret
)");

namespace {

constexpr unsigned kOffsets[] = {0, 4, 8, 12};

// A local that asks for 16-byte alignment, as SSE code's spills do: where it
// lands says whether this build realigns frames it cannot trust.
__attribute__((noinline)) void AlignedLocal(void* result) {
  alignas(16) volatile std::uint8_t block[16] = {};
  block[0] = 1;
  auto address = reinterpret_cast<std::uintptr_t>(&block[0]);
  asm volatile("" : "+r"(address));  // the optimiser may not assume the alignment
  *static_cast<std::uintptr_t*>(result) = address % 16;
}

struct Decoding {
  const samples::ByteVector* file = nullptr;
  std::optional<Image> image;
};

void Decode(void* argument) {
  auto* job = static_cast<Decoding*>(argument);
  job->image = DecodeImage(Bytes(job->file->data(), job->file->size()));
}

// The road of a button's handler: decode with DecodePicture, then draw.
struct Showing {
  const samples::ByteVector* file = nullptr;
  HDC dc = nullptr;
  bool decoded = false;
};

void Show(void* argument) {
  auto* job = static_cast<Showing*>(argument);
  DecodedPicture* picture =
      DecodePicture(job->file->data(), static_cast<std::int32_t>(job->file->size()));
  job->decoded = picture != nullptr;
  DrawPicture(job->dc, picture, RGB(240, 240, 240), 0, 0, 64, 48);
  FreeDecodedPicture(picture);
}

bool SamePixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.pixels.get(), b.pixels.get(), a.ByteCount()) == 0;
}

}  // namespace

TEST_CASE("FramesThatNeedAlignmentAreRealignedWhateverTheCallerLeft") {
  for (unsigned offset : kOffsets) {
    INFO(("stack " + std::to_string(offset) + " bytes off"));
    std::uintptr_t misalignment = 99;
    CallWithStackOffset(AlignedLocal, &misalignment, offset);
    CHECK_EQ(misalignment, std::uintptr_t{0});
  }
}

// libjpeg-turbo's SIMD code (SSE2 here) keeps aligned data on the stack.
TEST_CASE("PicturesDecodeTheSameOnAStackAlignedTo4Bytes") {
  for (const samples::File& file : samples::All()) {
    const std::optional<Image> expected = DecodeImage(Bytes(file.bytes.data(), file.bytes.size()));
    CHECK(expected.has_value());
    if (!expected) continue;
    for (unsigned offset : kOffsets) {
      INFO((file.name + ", stack " + std::to_string(offset) + " bytes off"));
      Decoding job;
      job.file = &file.bytes;
      CallWithStackOffset(Decode, &job, offset);
      CHECK(job.image.has_value());
      if (job.image) CHECK(SamePixels(*job.image, *expected));
    }
  }
}

TEST_CASE("PicturesDecodeAndDrawOnAStackAlignedTo4Bytes") {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 48);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (const samples::File& file : samples::All()) {
    for (unsigned offset : kOffsets) {
      INFO((file.name + ", stack " + std::to_string(offset) + " bytes off"));
      Showing job;
      job.file = &file.bytes;
      job.dc = dc;
      CallWithStackOffset(Show, &job, offset);
      CHECK(job.decoded);
    }
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
