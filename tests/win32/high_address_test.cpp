// 32-bit only. The program is large-address-aware: on 64-bit Windows it has
// 4 GiB of address space, and its blocks may lie above 2 GiB, where a pointer
// taken for a signed number turns negative. Here every free region below
// 2 GiB is reserved first, so that every new large block must come from above.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/picture/readers.h"
#include "services/text.h"
#include "tests/support/doctest.h"
#include "tests/support/emulation.h"
#include "tests/win32/sample_pictures.h"

namespace {

constexpr std::uintptr_t k2GiB = 0x80000000u;

// Reserves (without committing) every free region below 2 GiB while it lives.
class LowAddressesTaken {
 public:
  LowAddressesTaken() {
    regions_.reserve(4096);  // no allocation while the regions are taken
    std::uintptr_t at = 0x10000;
    MEMORY_BASIC_INFORMATION info;
    while (at < k2GiB && regions_.size() < regions_.capacity() &&
           VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == sizeof info) {
      const auto base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
      const std::uintptr_t end = base + info.RegionSize;
      if (info.State == MEM_FREE) {
        // Reservations start on 64 KiB boundaries.
        const std::uintptr_t start = (base + 0xFFFF) & ~std::uintptr_t{0xFFFF};
        const std::uintptr_t stop = std::min(end, k2GiB);
        if (stop > start) {
          void* region = VirtualAlloc(reinterpret_cast<void*>(start), stop - start, MEM_RESERVE,
                                      PAGE_NOACCESS);
          if (region != nullptr) regions_.push_back(region);
        }
      }
      if (end <= at) break;
      at = end;
    }
  }
  ~LowAddressesTaken() {
    for (void* region : regions_) VirtualFree(region, 0, MEM_RELEASE);
  }
  LowAddressesTaken(const LowAddressesTaken&) = delete;
  LowAddressesTaken& operator=(const LowAddressesTaken&) = delete;

 private:
  std::vector<void*> regions_;
};

bool High(const void* block) { return reinterpret_cast<std::uintptr_t>(block) >= k2GiB; }

// Under the emulator the address space ends just above 2 GiB (a larger one
// makes every 32-bit start many times slower): nothing fits up there.
void SkipWhereNoMemoryAbove2GiB() {
  if (emulation::Emulated()) emulation::Skip("emulated: no address space above 2 GiB");
}

}  // namespace

TEST_CASE("PicturesDecodeIntoBlocksAbove2GiB") {
  SkipWhereNoMemoryAbove2GiB();
  const std::vector<samples::File> files = samples::All();
  std::vector<std::optional<Image>> expected;
  for (const samples::File& file : files) {
    expected.push_back(DecodeImage(Bytes(file.bytes.data(), file.bytes.size())));
  }
  std::vector<std::optional<Image>> decoded(files.size());
  {
    LowAddressesTaken taken;
    for (std::size_t i = 0; i < files.size(); ++i) {
      decoded[i] = DecodeImage(Bytes(files[i].bytes.data(), files[i].bytes.size()));
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    INFO(files[i].name);
    CHECK(expected[i].has_value());
    CHECK(decoded[i].has_value());  // no block at all: not large-address-aware
    if (!expected[i] || !decoded[i]) continue;
    CHECK(High(decoded[i]->pixels.get()));
    CHECK_EQ(decoded[i]->width, samples::kWidth);
    CHECK_EQ(decoded[i]->height, samples::kHeight);
    CHECK(std::memcmp(decoded[i]->pixels.get(), expected[i]->pixels.get(),
                      expected[i]->ByteCount()) == 0);
  }
}

TEST_CASE("ByteBuffersAbove2GiBCopyAndCut") {
  SkipWhereNoMemoryAbove2GiB();
  constexpr std::int32_t kSize = 8 << 20;
  ByteBuffer buffer, copy;
  {
    LowAddressesTaken taken;
    buffer = ByteBuffer::TryAllocate(kSize);
    for (std::int32_t i = 0; i < buffer.size(); ++i) {
      buffer.data()[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
    }
    copy = buffer.Copy();
  }
  CHECK_EQ(buffer.size(), kSize);
  CHECK_EQ(copy.size(), kSize);
  if (buffer.size() != kSize || copy.size() != kSize) return;
  CHECK(High(buffer.data()));
  CHECK(High(copy.data()));
  CHECK(std::memcmp(buffer.data(), copy.data(), static_cast<std::size_t>(kSize)) == 0);
  const auto bytes = copy.bytes();
  CHECK_EQ(bytes.size(), static_cast<std::size_t>(kSize));
  CHECK_EQ(bytes.back(), static_cast<std::uint8_t>((kSize - 1) * 31 + ((kSize - 1) >> 12)));
  copy.Truncate(kSize / 2);
  CHECK_EQ(copy.bytes().size(), static_cast<std::size_t>(kSize / 2));
}
