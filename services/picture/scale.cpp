#include "services/picture/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// For each target index along one axis, the source indexes it takes and
// their weights, which add up to 1.
struct Taps {
  std::vector<std::int32_t> index;
  std::vector<float> weight;
  std::vector<std::size_t> start;  // target i's taps: [start[i], start[i + 1])
  std::size_t widest = 0;          // most taps of any target index
};

// About twice the source's length plus three times the target's taps in all.
void MakeTaps(std::int32_t sourceLength, std::int32_t targetLength, Taps& taps) {
  const double scale = static_cast<double>(sourceLength) / targetLength;
  const double support = std::max(1.0, scale);
  taps.start.reserve(static_cast<std::size_t>(targetLength) + 1);
  for (std::int32_t t = 0; t < targetLength; ++t) {
    taps.start.push_back(taps.index.size());
    const double centre = (t + 0.5) * scale - 0.5;
    const auto first = static_cast<std::int64_t>(std::ceil(centre - support));
    const auto last = static_cast<std::int64_t>(std::floor(centre + support));
    double total = 0;
    const std::size_t begin = taps.index.size();
    for (std::int64_t s = first; s <= last; ++s) {
      const double w = 1.0 - std::fabs(static_cast<double>(s) - centre) / support;
      if (w <= 0) continue;
      // Beyond an edge the edge pixel stands in.
      const auto clamped =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 0, sourceLength - 1));
      taps.index.push_back(clamped);
      taps.weight.push_back(static_cast<float>(w));
      total += w;
    }
    for (std::size_t k = begin; k < taps.weight.size(); ++k) {
      taps.weight[k] = static_cast<float>(taps.weight[k] / total);
    }
    taps.widest = std::max(taps.widest, taps.index.size() - begin);
  }
  taps.start.push_back(taps.index.size());
}

std::uint8_t ToByte(float value) {
  const float rounded = value + 0.5f;
  if (rounded <= 0) return 0;
  if (rounded >= 255) return 255;
  return static_cast<std::uint8_t>(rounded);
}

// Row y of the source at half its size each way: every pixel the average of
// the two by two it covers (of what there is of them at an odd edge), its
// colour weighted by alpha, so that a transparent pixel lends it none.
void HalveRow(const Image& source, std::int32_t y, std::uint8_t* out) {
  const std::uint8_t* top = source.Row(2 * y);
  const std::uint8_t* bottom = 2 * y + 1 < source.height ? source.Row(2 * y + 1) : top;
  const std::int32_t width = (source.width + 1) / 2;
  for (std::int32_t x = 0; x < width; ++x) {
    const std::size_t left = static_cast<std::size_t>(x) * 8;
    const std::size_t right = 2 * x + 1 < source.width ? left + 4 : left;
    const std::uint8_t* four[] = {top + left, top + right, bottom + left, bottom + right};
    std::uint8_t* o = out + static_cast<std::size_t>(x) * 4;
    const unsigned alpha = 0u + four[0][3] + four[1][3] + four[2][3] + four[3][3];
    o[3] = static_cast<std::uint8_t>((alpha + 2) / 4);
    for (std::size_t c = 0; c < 3; ++c) {
      if (alpha == 4 * 255) {
        o[c] =
            static_cast<std::uint8_t>((2u + four[0][c] + four[1][c] + four[2][c] + four[3][c]) / 4);
        continue;
      }
      unsigned weighted = 0;
      for (const std::uint8_t* p : four) weighted += p[c] * unsigned{p[3]};
      o[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>((weighted + alpha / 2) / alpha);
    }
  }
}

}  // namespace

std::optional<Image> ResizeImage(const Image& source, std::int32_t width, std::int32_t height) {
  if (!source.pixels || source.width <= 0 || source.height <= 0) return std::nullopt;
  std::optional<Image> target = AllocateImage(width, height, PixelFill::None);
  if (!target || !ResizeInto(source, *target)) return std::nullopt;
  return target;
}

bool ResizeInto(const Image& source, Image& target) {
  if (!source.pixels || source.width <= 0 || source.height <= 0) return false;
  if (!target.pixels || target.width <= 0 || target.height <= 0) return false;
  const std::int32_t width = target.width;
  const std::int32_t height = target.height;
  // A picture of at least twice the size each way is read halved, each row
  // as it is needed, by plain averaging, which costs a fraction of the
  // filter; the filter then has half as far to go and looks the same.
  const bool halve = source.width >= 2 * static_cast<std::int64_t>(width) &&
                     source.height >= 2 * static_cast<std::int64_t>(height);
  const std::int32_t sourceWidth = halve ? (source.width + 1) / 2 : source.width;
  const std::int32_t sourceHeight = halve ? (source.height + 1) / 2 : source.height;
  Taps across, down;
  MakeTaps(sourceWidth, width, across);
  MakeTaps(sourceHeight, height, down);
  // Each source row is resized across once, into a ring that holds the rows
  // the current target row takes, and the target row blends them. The ring
  // grows with the shrink: it comes from malloc, and a ring that cannot be
  // had is no picture, never the fatal report.
  const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
  const std::size_t ringRows = down.widest + 1;
  if (ringRows > SIZE_MAX / sizeof(float) / (rowFloats + 1) - 1) return false;
  std::unique_ptr<float[], FreeDeleter> ring(
      static_cast<float*>(std::malloc((ringRows + 1) * rowFloats * sizeof(float))));
  if (!ring) return false;
  float* blended = ring.get() + ringRows * rowFloats;
  std::unique_ptr<std::uint8_t[], FreeDeleter> halfRow(
      halve ? static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(sourceWidth) * 4))
            : nullptr);
  if (halve && !halfRow) return false;
  std::vector<std::int32_t> ringHolds(ringRows, -1);
  auto acrossRow = [&](std::int32_t y) -> const float* {
    const std::size_t slot = static_cast<std::size_t>(y) % ringRows;
    float* out = ring.get() + slot * rowFloats;
    if (ringHolds[slot] == y) return out;
    ringHolds[slot] = y;
    const std::uint8_t* in = source.Row(halve ? 0 : y);
    if (halve) {
      HalveRow(source, y, halfRow.get());
      in = halfRow.get();
    }
    for (std::int32_t x = 0; x < width; ++x) {
      float b = 0, g = 0, r = 0, a = 0;
      for (std::size_t k = across.start[static_cast<std::size_t>(x)];
           k < across.start[static_cast<std::size_t>(x) + 1]; ++k) {
        const std::uint8_t* p = in + static_cast<std::size_t>(across.index[k]) * 4;
        const float w = across.weight[k];
        // Colours premultiplied: each counts as much as it covers.
        const float covered = w * p[3] * (1.0f / 255);
        b += p[0] * covered;
        g += p[1] * covered;
        r += p[2] * covered;
        a += p[3] * w;
      }
      float* o = out + static_cast<std::size_t>(x) * 4;
      o[0] = b;
      o[1] = g;
      o[2] = r;
      o[3] = a;
    }
    return out;
  };
  for (std::int32_t y = 0; y < height; ++y) {
    std::fill(blended, blended + rowFloats, 0.0f);
    for (std::size_t k = down.start[static_cast<std::size_t>(y)];
         k < down.start[static_cast<std::size_t>(y) + 1]; ++k) {
      const float* row = acrossRow(down.index[k]);
      const float w = down.weight[k];
      for (std::size_t i = 0; i < rowFloats; ++i) blended[i] += row[i] * w;
    }
    // Back to straight alpha; where nothing covers a pixel it is black.
    std::uint8_t* out = target.Row(y);
    for (std::size_t i = 0; i < rowFloats; i += 4) {
      const float alpha = blended[i + 3];
      const float undo = alpha > 0 ? 255 / alpha : 0;
      out[i] = ToByte(blended[i] * undo);
      out[i + 1] = ToByte(blended[i + 1] * undo);
      out[i + 2] = ToByte(blended[i + 2] * undo);
      out[i + 3] = ToByte(alpha);
    }
  }
  return true;
}
