// Files on which a measurement that skips making the picture could part from
// a full decode: JPEG and PNG cut short at many places, with damaged marker
// segments or chunks, a progressive JPEG whose later scan is broken, CMYK and
// 16-bit pictures, BMPs only the platform reads, huge declared sizes, and the
// shared corpora.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/png_fixture.h"

namespace fixtures {

struct NamedFile {
  std::string name;
  ByteVector bytes;
};

inline std::uint8_t Texture(int x, int y, int c) {
  return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 60 + (x * y) % 17) & 0xFF);
}

inline ByteVector EncodePngImage(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  std::vector<std::uint8_t> pixels(PngPixelBytes(width, height, format));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  }
  return EncodePng(width, height, format, pixels);
}

inline std::uint32_t ReadBe32(const ByteVector& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

inline void WriteBe32(ByteVector& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
}

// Offsets of a PNG's chunks, in order.
inline std::vector<std::size_t> PngChunks(const ByteVector& png) {
  std::vector<std::size_t> chunks;
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + ReadBe32(png, at)) {
    chunks.push_back(at);
  }
  return chunks;
}

// Sets the CRC of the chunk at `at` to match its type and data.
inline void FixPngCrc(ByteVector& png, std::size_t at) {
  const std::uint32_t length = ReadBe32(png, at);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, length + 4);
  WriteBe32(png, at + 8 + length, static_cast<std::uint32_t>(crc));
}

// Offsets of every marker (the 0xFF before it) outside entropy-coded data.
inline std::vector<std::size_t> JpegMarkers(const ByteVector& jpeg) {
  std::vector<std::size_t> markers;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    markers.push_back(at);
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xD9) break;
    std::size_t next = at + 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    if (marker == 0xDA) {  // coded data runs to the next marker that is no stuffing or restart
      while (next + 1 < jpeg.size() && !(jpeg[next] == 0xFF && jpeg[next + 1] != 0 &&
                                         (jpeg[next + 1] < 0xD0 || jpeg[next + 1] > 0xD7))) {
        ++next;
      }
    }
    at = next;
  }
  return markers;
}

inline void AddCuts(std::vector<NamedFile>& out, const std::string& name, const ByteVector& bytes,
                    std::size_t step) {
  for (std::size_t cut = 0; cut < bytes.size(); cut += step) {
    out.push_back({name + " cut at " + std::to_string(cut),
                   ByteVector(bytes.begin(), bytes.begin() + static_cast<long>(cut))});
  }
}

// Each byte of every marker segment (and the start of the coded data after
// it) set to a few telling values in turn.
inline void AddMarkerDamage(std::vector<NamedFile>& out, const std::string& name,
                            const ByteVector& jpeg) {
  for (std::size_t marker : JpegMarkers(jpeg)) {
    if (jpeg[marker + 1] == 0xD9) continue;
    const std::size_t length = std::size_t{jpeg[marker + 2]} << 8 | jpeg[marker + 3];
    const std::size_t end = std::min(jpeg.size(), marker + 2 + length + 2);
    for (std::size_t at = marker + 1; at < end; ++at) {
      for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x11},
                                 static_cast<std::uint8_t>(jpeg[at] ^ 0x80)}) {
        if (value == jpeg[at]) continue;
        ByteVector damaged = jpeg;
        damaged[at] = value;
        out.push_back({name + " byte " + std::to_string(at) + " = " + std::to_string(value),
                       std::move(damaged)});
      }
    }
  }
}

// A one-scan file with markers where libjpeg meets them once its scan is set
// up: inside the coded data, and between the data and the end marker; with
// the end marker gone, the data cut after an 0xFF, and a run of 0xFF before
// a marker. Each marker libjpeg passes over, skips by length, refuses after a
// scan, or reads as tables.
inline void AddTailMarkers(std::vector<NamedFile>& out, const std::string& name,
                           const ByteVector& jpeg) {
  const std::size_t data = ScanDataStart(jpeg);
  const std::size_t end = jpeg.size() - 2;  // the end marker
  const auto with = [&](std::size_t at, const ByteVector& inserted) {
    ByteVector bytes = jpeg;
    bytes.insert(bytes.begin() + static_cast<long>(at), inserted.begin(), inserted.end());
    return bytes;
  };
  const std::vector<std::pair<const char*, ByteVector>> markers = {
      {"RST0", {0xFF, 0xD0}},
      {"RST7", {0xFF, 0xD7}},
      {"TEM", {0xFF, 0x01}},
      {"EOI", {0xFF, 0xD9}},
      {"SOI", {0xFF, 0xD8}},
      {"SOF0", {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0}},
      {"SOF3", {0xFF, 0xC3, 0, 2}},
      {"JPG", {0xFF, 0xC8, 0, 2}},
      {"SOS", {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0}},
      {"reserved 0x02", {0xFF, 0x02}},
      {"JPG0", {0xFF, 0xF0, 0, 2}},
      {"DHP", {0xFF, 0xDE, 0, 2}},
      {"DHT", {0xFF, 0xC4, 0, 2}},
      {"bad DQT", {0xFF, 0xDB, 0, 3, 0x55}},
      {"DRI", {0xFF, 0xDD, 0, 4, 0, 1}},
      {"DAC", {0xFF, 0xCC, 0, 2}},
      {"DNL", {0xFF, 0xDC, 0, 4, 0, 8}},
      {"COM", {0xFF, 0xFE, 0, 6, 'a', 0xFF, 0xD8, 'b'}},
      {"COM of length 0", {0xFF, 0xFE, 0, 0}},
      {"COM of length 1", {0xFF, 0xFE, 0, 1, 0xFF, 0xC0}},
      {"APP0", {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}},
      {"APP14", {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2}},
      {"APP15 past the end", {0xFF, 0xEF, 0x7F, 0xFF, 1, 2}},
      {"fill bytes and EOI", {0xFF, 0xFF, 0xFF, 0xD9}},
      {"fill bytes and SOI", {0xFF, 0xFF, 0xD8}},
      {"stuffed 0xFF", {0xFF, 0x00}},
      {"garbage", {0x12, 0x34, 0x00}},
  };
  for (const auto& [marker, bytes] : markers) {
    out.push_back({name + " with " + marker + " after the data", with(end, bytes)});
    for (std::size_t part : {1u, 2u, 3u}) {
      const std::size_t at = data + (end - data) * part / 4;
      if (jpeg[at - 1] == 0xFF) continue;  // not inside a stuffed 0xFF
      out.push_back(
          {name + " with " + marker + " in the data at " + std::to_string(at), with(at, bytes)});
    }
  }
  const ByteVector cut(jpeg.begin(), jpeg.end() - 2);
  out.push_back({name + " without its end marker", cut});
  ByteVector cutAtFF = cut;
  cutAtFF.push_back(0xFF);
  out.push_back({name + " ending in 0xFF", cutAtFF});
  cutAtFF.push_back(0xFF);
  out.push_back({name + " ending in 0xFF 0xFF", cutAtFF});
  out.push_back({name + " ending after its scan header",
                 ByteVector(jpeg.begin(), jpeg.begin() + static_cast<long>(data))});
}

inline std::vector<NamedFile> HardMeasureCases() {
  std::vector<NamedFile> out;

  // JPEG: the layouts libjpeg reads in different ways.
  JpegOptions colour;
  colour.width = 83;  // not a whole number of blocks
  colour.height = 45;
  JpegOptions grey = colour;
  grey.components = 1;
  grey.space = JCS_GRAYSCALE;
  JpegOptions inks = colour;
  inks.components = 4;
  inks.space = JCS_CMYK;
  JpegOptions progressive = colour;
  progressive.progressive = true;
  const ByteVector jpegs[] = {EncodeJpeg(colour, Texture), EncodeJpeg(grey, Texture),
                              EncodeJpeg(inks, Texture), EncodeJpeg(progressive, Texture)};
  const char* jpegNames[] = {"colour JPEG", "grey JPEG", "CMYK JPEG", "progressive JPEG"};
  for (std::size_t i = 0; i < 4; ++i) {
    out.push_back({jpegNames[i], jpegs[i]});
    AddCuts(out, jpegNames[i], jpegs[i], 7);
    AddMarkerDamage(out, jpegNames[i], jpegs[i]);
  }
  // What follows a one-scan file's data, on layouts whose markers after the
  // scan libjpeg alone reads (restart intervals, one dividing the MCU count
  // and one not; arithmetic coding) and on those the measurement reads itself.
  JpegOptions restarts = colour;  // 6 x 3 MCUs
  restarts.restartInterval = 4;
  JpegOptions dividing = colour;
  dividing.restartInterval = 3;
  JpegOptions arithmetic = colour;
  arithmetic.arithmetic = true;
  JpegOptions wide = colour;  // 4:4:4 and a row of 11 MCUs
  wide.width = 88;
  wide.height = 8;
  wide.quality = 100;
  const std::pair<std::string, ByteVector> tails[] = {
      {"colour JPEG", jpegs[0]},
      {"grey JPEG", jpegs[1]},
      {"CMYK JPEG", jpegs[2]},
      {"JPEG with restarts every 4 MCUs", EncodeJpeg(restarts, Texture)},
      {"JPEG with restarts every 3 MCUs", EncodeJpeg(dividing, Texture)},
      {"arithmetic JPEG", EncodeJpeg(arithmetic, Texture)},
      {"one-row JPEG", EncodeJpeg(wide, Texture)},
  };
  for (const auto& [name, jpeg] : tails) {
    if (name.find("JPEG with") == 0 || name == "arithmetic JPEG" || name == "one-row JPEG") {
      out.push_back({name, jpeg});
      AddCuts(out, name, jpeg, 7);
      // The restart interval's own marker among the damaged segments.
      if (name == "JPEG with restarts every 4 MCUs") AddMarkerDamage(out, name, jpeg);
    }
    AddTailMarkers(out, name, jpeg);
  }
  // Restart markers out of their order, or missing.
  for (std::size_t step : {1u, 2u}) {
    ByteVector shuffled = tails[3].second;
    int seen = 0;
    for (std::size_t i = ScanDataStart(shuffled); i + 1 < shuffled.size(); ++i) {
      if (shuffled[i] != 0xFF || shuffled[i + 1] < 0xD0 || shuffled[i + 1] > 0xD7) continue;
      if (++seen % static_cast<int>(step) == 0) shuffled[i + 1] = step == 1 ? 0xD5 : 0x00;
    }
    out.push_back({step == 1 ? "JPEG with its restart markers out of order"
                             : "JPEG with every other restart marker gone",
                   shuffled});
  }

  // A later scan of the progressive file broken in its header (a spectral
  // range that cannot be) or in its coded data.
  const ByteVector& prog = jpegs[3];
  int scan = 0;
  for (std::size_t marker : JpegMarkers(prog)) {
    if (prog[marker + 1] != 0xDA || ++scan < 4) continue;
    const std::size_t ss = marker + 2 + (std::size_t{prog[marker + 2]} << 8 | prog[marker + 3]) - 3;
    ByteVector badRange = prog;
    badRange[ss] = 40;
    badRange[ss + 1] = 10;
    out.push_back(
        {"progressive JPEG scan " + std::to_string(scan) + " with a bad range", badRange});
    ByteVector badData = prog;
    const std::size_t data = ss + 3;
    for (std::size_t k = data; k < data + 24 && k < badData.size() - 2; ++k) badData[k] = 0xFF;
    out.push_back({"progressive JPEG scan " + std::to_string(scan) + " with bad data", badData});
  }
  // Huge declared sizes in the frame header.
  for (const auto& [w, h] : {std::pair{65535, 65535}, std::pair{65535, 1025},
                             std::pair{65535, 1024}, std::pair{8193, 8193}, std::pair{0, 45}}) {
    ByteVector huge = jpegs[0];
    for (std::size_t marker : JpegMarkers(huge)) {
      if (huge[marker + 1] != 0xC0) continue;
      huge[marker + 5] = static_cast<std::uint8_t>(h >> 8);
      huge[marker + 6] = static_cast<std::uint8_t>(h);
      huge[marker + 7] = static_cast<std::uint8_t>(w >> 8);
      huge[marker + 8] = static_cast<std::uint8_t>(w);
    }
    out.push_back({"JPEG declaring " + std::to_string(w) + "x" + std::to_string(h), huge});
  }

  // PNG: 8 and 16 bits a sample, damage late in the image data.
  const std::pair<const char*, ByteVector> pngs[] = {
      {"8-bit PNG", EncodePngImage(301, 120, PNG_FORMAT_RGBA)},
      {"16-bit PNG", EncodePngImage(97, 41, PNG_FORMAT_LINEAR_RGB_ALPHA)},
      {"grey PNG", EncodePngImage(64, 63, PNG_FORMAT_GRAY)},
  };
  for (const auto& [name, png] : pngs) {
    out.push_back({name, png});
    AddCuts(out, name, png, png.size() / 97 + 1);
    const std::vector<std::size_t> chunks = PngChunks(png);
    for (std::size_t chunk : chunks) {
      const std::uint32_t length = ReadBe32(png, chunk);
      const std::string type(png.begin() + static_cast<long>(chunk) + 4,
                             png.begin() + static_cast<long>(chunk) + 8);
      if (length > 0) {
        ByteVector late = png;  // the chunk's last data byte: its CRC fails
        late[chunk + 8 + length - 1] ^= 0x5A;
        out.push_back(
            {std::string(name) + " " + type + " at " + std::to_string(chunk) + " failing its CRC",
             late});
        ByteVector patched = late;  // the same damage with a CRC that agrees
        FixPngCrc(patched, chunk);
        out.push_back({std::string(name) + " " + type + " at " + std::to_string(chunk) +
                           " damaged, CRC right",
                       patched});
      }
    }
    for (const auto& [w, h] : {std::pair{65535u, 65535u}, std::pair{65536u, 1u},
                               std::pair{100000u, 3u}, std::pair{0u, 3u}}) {
      ByteVector huge = png;
      WriteBe32(huge, 16, w);
      WriteBe32(huge, 20, h);
      FixPngCrc(huge, 8);
      out.push_back(
          {std::string(name) + " declaring " + std::to_string(w) + "x" + std::to_string(h), huge});
    }
  }

  // BMP: what only the platform reads, and huge or negative sides.
  BmpLayout rle;
  rle.width = 4;
  rle.height = 2;
  rle.compression = 1;  // RLE8
  rle.palette = {{0, 0, 0}, {255, 255, 255}};
  out.push_back({"RLE8 BMP", MakeBmpWithData(rle, {4, 1, 0, 0, 4, 0, 0, 1}, 8)});
  BmpLayout bits16;
  bits16.width = 5;
  bits16.height = 3;
  bits16.bits = 16;
  out.push_back({"16-bit BMP", MakeBmpWithData(bits16, ByteVector(3 * 12, 0x42), 0)});
  for (const auto& [w, h] : {std::pair{65535, 65535}, std::pair{-3, 2}, std::pair{3, -2},
                             std::pair{65536, 1}, std::pair{0, 2}}) {
    BmpLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bits = 24;
    out.push_back({"BMP declaring " + std::to_string(w) + "x" + std::to_string(h),
                   MakeBmpWithData(layout, ByteVector(64, 0x80), 0)});
  }

  // GIF and PCX with huge screens.
  for (const auto& [w, h] : {std::pair{65535u, 65535u}, std::pair{65535u, 1024u}}) {
    ByteVector gif = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(gif, w);
    Put16(gif, h);
    gif.insert(gif.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    out.push_back({"GIF declaring " + std::to_string(w) + "x" + std::to_string(h), gif});
    PcxLayout pcx;
    pcx.xmax = w - 1;
    pcx.ymax = h - 1;
    pcx.bytesPerLine = w;
    out.push_back({"PCX declaring " + std::to_string(w) + "x" + std::to_string(h),
                   MakePcx(pcx, ByteVector(16, 7))});
  }

  for (const corpus::Row& row : corpus::Manifest()) {
    out.push_back({row.path, corpus::ReadFile(corpus::kRoot + row.path)});
  }
  return out;
}

}  // namespace fixtures
