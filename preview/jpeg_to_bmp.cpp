// libjpeg reports an error by calling the error manager's error_exit, which must not return.
// Ours jumps back with longjmp to the jump point set in DecompressToBmp. Everything between
// that setjmp and any longjmp is plain C data (the Conversion record, libjpeg's own frames and
// the small functions below), so no destructor is ever skipped: keep it that way.
#include "jpeg_to_bmp.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

// jpeglib.h needs <cstdio> before it, and jerror.h needs jpeglib.h.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "bmp_writer.h"

namespace vantrel {
namespace {

// A few bytes of a hostile attachment can claim an image of gigabytes: a preview needing
// more memory than any photograph a mail carries is not made at all.
constexpr std::uint64_t kLargestPreviewImage = std::uint64_t{256} << 20;

struct JumpBackError {
  jpeg_error_mgr manager;  // first member: libjpeg's err pointer points at the whole record
  std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JumpBackError*>(cinfo->err);
  std::longjmp(error->back, 1);
}

void RaiseError(j_decompress_ptr cinfo, J_MESSAGE_CODE code) {
  cinfo->err->msg_code = code;
  (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}

j_common_ptr Common(j_decompress_ptr cinfo) {
  return reinterpret_cast<j_common_ptr>(cinfo);
}

struct BmpDestination;
using RowWriter = void (*)(j_decompress_ptr cinfo, BmpDestination* destination);

// The image on its way to the BMP file. BMP stores rows bottom-up while libjpeg delivers them
// top-down, so the whole image is kept (in libjpeg's image pool) until the last row is in.
struct BmpDestination {
  RowWriter writeRow;
  JDIMENSION rowWidth;  // bytes per stored row, pad bytes included
  JDIMENSION padBytes;
  JSAMPARRAY sampleRow;  // the one row libjpeg decompresses into
  jvirt_sarray_ptr wholeImage;
  JDIMENSION nextRow;
};

struct Conversion {
  jpeg_decompress_struct cinfo;
  JumpBackError error;
  BmpDestination destination;
  std::FILE* pixelFile;  // open only while the pixel rows are written
};

JSAMPROW NextImageRow(j_decompress_ptr cinfo, BmpDestination* destination) {
  JSAMPARRAY rows = (*cinfo->mem->access_virt_sarray)(Common(cinfo), destination->wholeImage,
                                                      destination->nextRow, 1, TRUE);
  ++destination->nextRow;
  return rows[0];
}

// Grey samples and palette indices are stored as they come.
void CopyRow(j_decompress_ptr cinfo, BmpDestination* destination) {
  JSAMPROW out = NextImageRow(cinfo, destination);
  const JDIMENSION used = destination->rowWidth - destination->padBytes;
  std::memcpy(out, destination->sampleRow[0], used);
  std::memset(out + used, 0, destination->padBytes);
}

// BMP stores colour pixels as blue, green, red.
[[maybe_unused]] void ReverseRgbRow(j_decompress_ptr cinfo, BmpDestination* destination) {
  JSAMPROW out = NextImageRow(cinfo, destination);
  const JSAMPLE* in = destination->sampleRow[0];
  for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
  std::memset(out, 0, destination->padBytes);
}

void ApplyOptions(j_decompress_ptr cinfo, const WJpeg& options) {
  cinfo->dither_mode = options.dither ? JDITHER_FS : JDITHER_NONE;
  cinfo->dct_method = options.dctMethod == 2   ? JDCT_IFAST
                      : options.dctMethod == 3 ? JDCT_FLOAT
                                               : JDCT_ISLOW;
  const bool reduced = options.scale == 2 || options.scale == 4 || options.scale == 8;
  cinfo->scale_num = 1;
  cinfo->scale_denom = reduced ? static_cast<unsigned int>(options.scale) : 1;
  if (options.quantize) {
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = 256;
    if (options.onePass) cinfo->two_pass_quantize = FALSE;
  }
  if (options.grayscale) cinfo->out_color_space = JCS_GRAYSCALE;
}

bool IsRgbOutput(j_decompress_ptr cinfo) {
#ifdef JCS_EXTENSIONS
  if (cinfo->out_color_space == JCS_EXT_BGR) return true;
#endif
  return cinfo->out_color_space == JCS_RGB;
}

BmpLayout LayoutFor(j_decompress_ptr cinfo, JDIMENSION rowWidth) {
  const bool trueColour = !cinfo->quantize_colors && IsRgbOutput(cinfo);
  BmpLayout layout;
  layout.width = cinfo->output_width;
  layout.height = cinfo->output_height;
  layout.bitsPerPixel = trueColour ? 24 : 8;
  layout.paletteEntries = trueColour ? 0 : kBmpFullPalette;
  layout.rowWidth = rowWidth;
  constexpr int kDotsPerCentimetre = 2;
  if (cinfo->density_unit == kDotsPerCentimetre) {
    layout.xPixelsPerMetre = cinfo->X_density * 100;
    layout.yPixelsPerMetre = cinfo->Y_density * 100;
  }
  return layout;
}

// Must run before jpeg_start_decompress, which realizes the requested whole-image array.
void CreateBmpDestination(j_decompress_ptr cinfo, BmpDestination* destination) {
  if (cinfo->out_color_space == JCS_GRAYSCALE ||
      (cinfo->out_color_space == JCS_RGB && cinfo->quantize_colors)) {
    destination->writeRow = CopyRow;
  } else if (cinfo->out_color_space == JCS_RGB) {
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo can deliver blue, green, red itself, in the same colour conversion.
    cinfo->out_color_space = JCS_EXT_BGR;
    destination->writeRow = CopyRow;
#else
    destination->writeRow = ReverseRgbRow;
#endif
  } else {
    RaiseError(cinfo, JERR_CONVERSION_NOTIMPL);  // CMYK and the like have no BMP form
  }
  jpeg_calc_output_dimensions(cinfo);
  const JDIMENSION used = cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components);
  destination->rowWidth =
      BmpRowWidth(cinfo->output_width, static_cast<std::uint32_t>(cinfo->output_components));
  destination->padBytes = destination->rowWidth - used;
  // The BMP file size field has 32 bits; a bigger image cannot be stored truthfully.
  const std::uint64_t imageBytes =
      std::uint64_t{destination->rowWidth} * std::uint64_t{cinfo->output_height};
  if (BmpFileSize(LayoutFor(cinfo, destination->rowWidth)) > UINT32_MAX ||
      imageBytes > kLargestPreviewImage) {
    RaiseError(cinfo, JERR_IMAGE_TOO_BIG);
  }
  destination->wholeImage = (*cinfo->mem->request_virt_sarray)(
      Common(cinfo), JPOOL_IMAGE, FALSE, destination->rowWidth, cinfo->output_height, 1);
  destination->sampleRow =
      (*cinfo->mem->alloc_sarray)(Common(cinfo), JPOOL_IMAGE, destination->rowWidth, 1);
  destination->nextRow = 0;
}

void FillPalette(j_decompress_ptr cinfo, BmpPalette& palette) {
  if (cinfo->colormap == nullptr) {
    FillGreyRamp(palette);
    return;
  }
  if (cinfo->actual_number_of_colors > static_cast<int>(kBmpFullPalette)) {
    RaiseError(cinfo, JERR_QUANT_MANY_COLORS);
  }
  std::memset(palette, 0, sizeof palette);
  const bool threeComponents = cinfo->out_color_components == 3;
  for (int i = 0; i < cinfo->actual_number_of_colors; ++i) {
    if (threeComponents) {
      palette[i][0] = cinfo->colormap[2][i];
      palette[i][1] = cinfo->colormap[1][i];
      palette[i][2] = cinfo->colormap[0][i];
    } else {
      palette[i][0] = palette[i][1] = palette[i][2] = cinfo->colormap[0][i];
    }
  }
}

bool WriteBmpFile(Conversion* c, const char* path) {
  j_decompress_ptr cinfo = &c->cinfo;
  const BmpDestination* destination = &c->destination;
  const BmpLayout layout = LayoutFor(cinfo, destination->rowWidth);
  BmpPalette palette;
  // Filling the palette may raise an error: do it before any file is created.
  if (layout.paletteEntries != 0) FillPalette(cinfo, palette);

  if (!WriteBmpHeaders(path, layout)) return false;
  if (layout.paletteEntries != 0 && !AppendBmpPalette(path, palette)) return false;
  c->pixelFile = OpenBmpPixels(path);
  if (c->pixelFile == nullptr) return false;
  bool ok = true;
  for (JDIMENSION row = layout.height; row > 0 && ok; --row) {
    JSAMPARRAY rows = (*cinfo->mem->access_virt_sarray)(Common(cinfo), destination->wholeImage,
                                                        row - 1, 1, FALSE);
    ok = WriteBmpRow(c->pixelFile, rows[0], destination->rowWidth);
  }
  std::FILE* file = c->pixelFile;
  c->pixelFile = nullptr;
  return CloseBmpPixels(file) && ok;
}

JpegToBmpResult DecompressToBmp(Conversion* c, WJpeg* options, std::FILE* input,
                                const char* bmpPath) {
  j_decompress_ptr cinfo = &c->cinfo;
  cinfo->err = jpeg_std_error(&c->error.manager);
  c->error.manager.error_exit = JumpBack;
  if (setjmp(c->error.back) != 0) {
    if (c->pixelFile != nullptr) std::fclose(c->pixelFile);
    jpeg_destroy_decompress(cinfo);
    return JpegToBmpResult::Failed;
  }
  jpeg_create_decompress(cinfo);
  // libjpeg's own buffers (whole-image coefficients of a progressive file, the frame of
  // two-pass quantizing) get the same bound; with no backing store it then fails cleanly.
  cinfo->mem->max_memory_to_use = static_cast<long>(kLargestPreviewImage);
  jpeg_stdio_src(cinfo, input);
  jpeg_read_header(cinfo, TRUE);
  options->width = cinfo->image_width;
  options->height = cinfo->image_height;
  ApplyOptions(cinfo, *options);
  CreateBmpDestination(cinfo, &c->destination);

  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    // A stdio source never suspends; no row would mean the image ends early.
    if (jpeg_read_scanlines(cinfo, c->destination.sampleRow, 1) != 1) {
      RaiseError(cinfo, JERR_INPUT_EOF);
    }
    c->destination.writeRow(cinfo, &c->destination);
  }
  const bool written = WriteBmpFile(c, bmpPath);
  jpeg_finish_decompress(cinfo);
  options->outputWidth = cinfo->output_width;
  options->outputHeight = cinfo->output_height;
  jpeg_destroy_decompress(cinfo);
  return written ? JpegToBmpResult::Written : JpegToBmpResult::WriteFailed;
}

}  // namespace

JpegToBmpResult ConvertJpegToBmp(WJpeg& options, std::FILE* input, const char* bmpPath) {
  auto conversion = std::make_unique<Conversion>();  // zeroed: no open file, nothing created
  return DecompressToBmp(conversion.get(), &options, input, bmpPath);
}

}  // namespace vantrel
