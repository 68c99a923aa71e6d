// JPEG through libjpeg: every file libjpeg reads (baseline, progressive,
// arithmetic, greyscale, CMYK/YCCK), at its full frame size, or for showing
// at the eighth of it that shown_size.h picks (libjpeg scales as it decodes).
// Limits: the picture limits of image.h, at most kMaxJpegScans scans and
// kMaxJpegCoefficientBytes for the coefficients of a file whose scans must
// all be read before the first row comes out.
//
// A measurement reads the file exactly as a decode does (every marker, every
// scan's coded data, the same limits) but lets libjpeg scale the picture to
// an eighth on each side: the inverse DCT then takes only each block's DC
// value and there is nearly nothing to upsample or convert. The limits are
// checked on the full size and decided by the file alone, never by how much
// memory the output stage at one scale or the other happens to take, so both
// give a picture for the same files.
//
// A measurement of a file with one scan, coded with Huffman tables and without
// restart markers, goes further still. Once libjpeg has read the headers and
// set up the scan (its tables built and checked), nothing it does with the
// coded data ends in an error: a bad code, data cut short or a marker in the
// middle each give at most a warning. What decides the outcome is the
// markers after the data, which libjpeg takes one after the other in the
// order of the bytes, as far as the end-of-image marker. So the measurement
// looks for those markers itself, at the speed of looking for 0xFF bytes,
// and answers as libjpeg would; where a marker after the scan is one whose
// handling it does not follow exactly (tables, a restart interval), it lets
// libjpeg decode the file at an eighth as above.
//
// A file that ends before the decoder is done is fed end-of-image markers, so
// a truncated JPEG decodes at its full size with the missing part filled in by
// the decoder. Any libjpeg error abandons the decode; warnings are ignored.
//
// Colours: greyscale gives equal blue, green and red. Four-component files
// (CMYK, and YCCK which libjpeg turns into CMYK) are shown as a reader expects
// them: when the file carries an Adobe APP14 marker the samples are stored
// inverted (Photoshop's habit) and red = C * K / 255; without it they are
// plain inks and red = (255 - C) * (255 - K) / 255; green and blue likewise.
// Any other component count gives no picture.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "services/picture/byte_reader.h"
#include "services/picture/readers.h"
#include "services/picture/shown_size.h"

namespace {

// libjpeg-turbo's own fuzzers stop at 500 scans; an ordinary progressive file
// has about ten. Past the limit a crafted file only burns time.
constexpr int kMaxJpegScans = 500;
// Enough for the whole-image coefficient buffer of a progressive picture at
// the pixel limit with full-resolution colour (2^26 pixels x 3 x 2 bytes).
constexpr std::size_t kMaxJpegCoefficientBytes = std::size_t{512} * 1024 * 1024;
// libjpeg's own ceiling sits above that by more than its row buffers take at
// any scale, so it never decides.
constexpr long kMaxJpegMemory = 640L * 1024 * 1024;
constexpr std::size_t kChunk = 4096;

struct MemorySource {
  jpeg_source_mgr pub;  // first: libjpeg hands back a pointer to it
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
  bool fedEnd;  // the file is used up and end markers are being fed
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<MemorySource*>(cinfo->src);
  if (source->position < source->size) {
    std::size_t count = source->size - source->position;
    if (count > kChunk) count = kChunk;
    source->pub.next_input_byte = source->data + source->position;
    source->pub.bytes_in_buffer = count;
    source->position += count;
  } else {
    // Out of bytes before the decoder is done: pretend the file ends here.
    source->fedEnd = true;
    source->pub.next_input_byte = kEndOfImage;
    source->pub.bytes_in_buffer = sizeof kEndOfImage;
  }
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<MemorySource*>(cinfo->src);
  std::size_t remaining = static_cast<std::size_t>(count);
  while (remaining > source->pub.bytes_in_buffer) {
    remaining -= source->pub.bytes_in_buffer;
    FillInputBuffer(cinfo);
    // Once the file is used up, the end marker stands for whatever was skipped.
    if (source->pub.next_input_byte == kEndOfImage) return;
  }
  source->pub.next_input_byte += remaining;
  source->pub.bytes_in_buffer -= remaining;
}

struct SilentErrors {
  jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<SilentErrors*>(cinfo->err);
  std::longjmp(errors->jump, 1);
}
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

struct Progress {
  jpeg_progress_mgr pub;  // first: libjpeg hands back a pointer to it
  const CancelFlag* cancel;
};

void ProgressMonitor(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    ErrorExit(cinfo);
  }
  // Called for every call that reads rows, and between the scans: a decode
  // no longer wanted ends there.
  const CancelFlag* cancel = reinterpret_cast<Progress*>(cinfo->progress)->cancel;
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) ErrorExit(cinfo);
}

std::uint8_t Ink(unsigned a, unsigned b) { return static_cast<std::uint8_t>(a * b / 255); }

void ConvertRow(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, int components,
                bool invertedInks) {
  std::uint8_t* const end = out + static_cast<std::size_t>(width) * 4;
  switch (components) {
    case 1:
      for (; out != end; out += 4, in += 1) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
      }
      break;
    default:
      for (; out != end; out += 4, in += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!invertedInks) {
          c = 255 - c;
          m = 255 - m;
          y = 255 - y;
          k = 255 - k;
        }
        out[0] = Ink(y, k);
        out[1] = Ink(m, k);
        out[2] = Ink(c, k);
        out[3] = 255;
      }
      break;
  }
}

// Whether the file's scans must all be read before the first row comes out
// (progressive, or colour components in separate scans): libjpeg then keeps
// every coefficient of the picture, 128 bytes a block, each component's
// blocks rounded up to whole sampling groups.
bool CoefficientsFit(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return true;
  std::size_t total = 0;
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    const jpeg_component_info& component = cinfo.comp_info[ci];
    const auto roundUp = [](std::size_t value, int step) {
      const auto s = static_cast<std::size_t>(step);
      return (value + s - 1) / s * s;
    };
    const std::size_t blocks = roundUp(component.width_in_blocks, component.h_samp_factor) *
                               roundUp(component.height_in_blocks, component.v_samp_factor);
    total += blocks * sizeof(JBLOCK);
    if (total > kMaxJpegCoefficientBytes) return false;
  }
  return true;
}

enum class Tail { Ends, Fails, Unknown };

// How libjpeg's reading of a file whose one scan starts at byte `at` ends:
// Ends at an end-of-image marker (or at the end of the file, where the source
// feeds one), Fails at a marker that is an error there, or Unknown.
Tail ReadTail(Bytes bytes, std::size_t at) {
  const std::uint8_t* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = at;
  for (;;) {
    // The next marker, as the entropy decoder and next_marker both find it:
    // an 0xFF (any run of them) followed by a byte other than 0; 0xFF 0x00
    // is a data byte, and whatever else comes first is passed over.
    int marker = -1;
    while (i < size) {
      const void* found = std::memchr(data + i, 0xFF, size - i);
      if (found == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data) + 1;
      while (i < size && data[i] == 0xFF) ++i;
      if (i >= size) break;
      const std::uint8_t code = data[i++];
      if (code != 0) {
        marker = code;
        break;
      }
    }
    if (marker < 0) return Tail::Ends;  // out of data: the end marker follows

    switch (marker) {
      case JPEG_EOI:
        return Tail::Ends;
      case 0xD0:  // RST0 to RST7 and TEM carry nothing and are passed over
      case 0xD1:
      case 0xD2:
      case 0xD3:
      case 0xD4:
      case 0xD5:
      case 0xD6:
      case 0xD7:
      case 0x01:
        continue;
      case 0xDC:      // DNL
      case JPEG_COM:  // and APP0 to APP15 below: skipped by their length
        break;
      case 0xC4:  // DHT
      case 0xCC:  // DAC
      case 0xDB:  // DQT
      case 0xDD:  // DRI
        return Tail::Unknown;
      default:
        if (marker >= JPEG_APP0 && marker <= JPEG_APP0 + 15) break;
        // SOI, any SOFn or JPG, SOS (this file has one scan), and the
        // reserved markers: each is an error after the scan.
        return Tail::Fails;
    }
    // Two bytes of length, themselves counted; a length that reaches the end
    // of the file skips to the end marker fed there.
    if (size - i < 2) return Tail::Ends;
    const std::size_t length = std::size_t{data[i]} << 8 | data[i + 1];
    if (length < 2) {
      i += 2;
    } else if (length >= size - i) {
      return Tail::Ends;
    } else {
      i += length;
    }
  }
}

// Whether the rest of a file whose scan libjpeg has just set up can be read
// by ReadTail: one scan, Huffman-coded, no restart interval, and the scan's
// data starting within the file.
bool TailCanBeRead(j_decompress_ptr cinfo, const MemorySource& source) {
  return !jpeg_has_multiple_scans(cinfo) && !cinfo->arith_code && cinfo->restart_interval == 0 &&
         !source.fedEnd;
}

// What a decode gives: the picture, or for a measurement only its size, the
// rows (at an eighth of the size) all going through one scratch row and
// nothing else kept.
struct Output {
  PictureLimits limits;
  bool keepPixels = true;
  bool readTail = true;   // a measurement may read the markers after the scan itself
  bool tailRead = false;  // ... and did
  std::optional<Image>* picture = nullptr;  // when keepPixels
  // With an area, the picture is decoded at the scale JpegScaleEighths picks
  // for showing it there.
  const ShowArea* area = nullptr;
  std::int32_t width = 0, height = 0;  // the full size
};

// Holds only plain data, so leaving it by longjmp skips no destructor; the
// picture it fills lives in the caller's frame.
bool RunDecoder(jpeg_decompress_struct* cinfo, SilentErrors* errors, Progress* progress,
                MemorySource* source, Output* output) {
  if (setjmp(errors->jump) != 0) return false;

  jpeg_create_decompress(cinfo);  // clears everything but the error manager
  cinfo->mem->max_memory_to_use = kMaxJpegMemory;
  cinfo->progress = &progress->pub;
  cinfo->src = &source->pub;
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;

  // Colour pictures come out of libjpeg as BGRA rows, straight into the
  // picture; the other layouts go through a row of their own and ConvertRow.
  const bool colour = cinfo->num_components == 3 &&
                      (cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_RGB);
  if (colour) cinfo->out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(cinfo);
  int components = cinfo->output_components;
  if (colour ? components != 4 : components != 1 && components != 4) return false;
  if (cinfo->output_width > static_cast<JDIMENSION>(output->limits.maxSide) ||
      cinfo->output_height > static_cast<JDIMENSION>(output->limits.maxSide)) {
    return false;
  }
  output->width = static_cast<std::int32_t>(cinfo->output_width);
  output->height = static_cast<std::int32_t>(cinfo->output_height);
  // The pixel limit is checked before libjpeg allocates its own buffers for
  // the picture. Every row is written below, or the picture is dropped, so it
  // need not be cleared.
  if (!CoefficientsFit(*cinfo)) return false;
  if (!output->keepPixels) {
    if (!WithinPictureLimits(output->width, output->height, output->limits)) return false;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 8;
    jpeg_calc_output_dimensions(cinfo);
    components = cinfo->output_components;
  } else {
    std::int32_t width = output->width, height = output->height;
    if (output->area != nullptr) {
      // Checked at the full size, so that a scale never lets a file through
      // that the full decode refuses.
      if (!WithinPictureLimits(width, height, output->limits)) return false;
      const PictureSize full{width, height};
      const int eighths = JpegScaleEighths(full, PlacedSize(full, *output->area));
      if (eighths < 8) {
        cinfo->scale_num = static_cast<unsigned>(eighths);
        cinfo->scale_denom = 8;
        jpeg_calc_output_dimensions(cinfo);
        components = cinfo->output_components;
        width = static_cast<std::int32_t>(cinfo->output_width);
        height = static_cast<std::int32_t>(cinfo->output_height);
      }
    }
    *output->picture = AllocateImage(width, height, PixelFill::None, output->limits);
    if (!output->picture->has_value()) return false;
  }

  if (!jpeg_start_decompress(cinfo)) return false;
  const JDIMENSION rowSamples = cinfo->output_width * static_cast<JDIMENSION>(components);
  JSAMPARRAY scratch = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                   JPOOL_IMAGE, rowSamples, 1);
  if (!output->keepPixels && output->readTail && TailCanBeRead(cinfo, *source)) {
    const std::size_t at = source->position - source->pub.bytes_in_buffer;
    switch (ReadTail(Bytes(source->data, source->size), at)) {
      case Tail::Ends:
        output->tailRead = true;
        return true;
      case Tail::Fails:
        output->tailRead = true;
        return false;
      case Tail::Unknown:
        break;
    }
  }
  if (colour || !output->keepPixels) {
    constexpr JDIMENSION kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (cinfo->output_scanline < cinfo->output_height) {
      const JDIMENSION first = cinfo->output_scanline;
      JDIMENSION count = cinfo->output_height - first;
      if (count > kRowsPerCall) count = kRowsPerCall;
      for (JDIMENSION i = 0; i < count; ++i) {
        rows[i] = output->keepPixels ? (*output->picture)->Row(static_cast<std::int32_t>(first + i))
                                     : scratch[0];
      }
      if (jpeg_read_scanlines(cinfo, rows, count) == 0) return false;
    }
  } else {
    Image& image = **output->picture;
    bool invertedInks = cinfo->saw_Adobe_marker != 0;
    while (cinfo->output_scanline < cinfo->output_height) {
      JDIMENSION y = cinfo->output_scanline;
      if (jpeg_read_scanlines(cinfo, scratch, 1) != 1) return false;
      ConvertRow(scratch[0], image.Row(static_cast<std::int32_t>(y)), cinfo->output_width,
                 components, invertedInks);
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool Decode(Bytes bytes, Output* output, const CancelFlag* cancel = nullptr) {
  if (bytes.size() < 2) return false;

  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  SilentErrors errors;
  std::memset(&errors, 0, sizeof errors);
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.emit_message = EmitMessage;
  errors.pub.output_message = OutputMessage;
  cinfo.err = &errors.pub;

  Progress progress;
  std::memset(&progress, 0, sizeof progress);
  progress.pub.progress_monitor = ProgressMonitor;
  progress.cancel = cancel;

  MemorySource source;
  std::memset(&source, 0, sizeof source);
  source.pub.init_source = InitSource;
  source.pub.fill_input_buffer = FillInputBuffer;
  source.pub.skip_input_data = SkipInputData;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = TermSource;
  source.data = bytes.data();
  source.size = bytes.size();

  bool decoded = RunDecoder(&cinfo, &errors, &progress, &source, output);
  // Safe after an error at any point, also before the decoder was created
  // (the memory manager pointer is still null then).
  jpeg_destroy_decompress(&cinfo);
  return decoded;
}

}  // namespace

std::optional<Image> DecodeJpeg(Bytes bytes, const PictureLimits& limits) {
  std::optional<Image> picture;
  Output output;
  output.limits = limits;
  output.picture = &picture;
  if (!Decode(bytes, &output)) return std::nullopt;
  return picture;
}

std::optional<ScaledImage> DecodeJpegToShow(Bytes bytes, const ShowArea& area,
                                            const CancelFlag* cancel, const PictureLimits& limits) {
  std::optional<Image> picture;
  Output output;
  output.limits = limits;
  output.picture = &picture;
  output.area = &area;
  if (!Decode(bytes, &output, cancel)) return std::nullopt;
  return ScaledImage{std::move(*picture), PictureSize{output.width, output.height}};
}

std::optional<PictureSize> MeasureJpeg(Bytes bytes, const PictureLimits& limits,
                                       JpegMeasurePath* path) {
  Output output;
  output.limits = limits;
  output.keepPixels = false;
  const bool measured = Decode(bytes, &output);
  if (path != nullptr) *path = output.tailRead ? JpegMeasurePath::Markers : JpegMeasurePath::Decode;
  if (!measured) return std::nullopt;
  return PictureSize{output.width, output.height};
}

std::optional<PictureSize> MeasureJpegByDecoding(Bytes bytes, const PictureLimits& limits) {
  Output output;
  output.limits = limits;
  output.keepPixels = false;
  output.readTail = false;
  if (!Decode(bytes, &output)) return std::nullopt;
  return PictureSize{output.width, output.height};
}
