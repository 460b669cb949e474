#include "charts/canvas_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "charts/pcx.h"

namespace brindlow {

namespace {

bool startsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::uint16_t readLe16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Walks a GIF's blocks up to the end of its first image's data. Qt's reader
// shows whatever part of an image arrived, so a picture cut short in transit
// would otherwise appear half drawn.
bool gifFirstImageComplete(const Bytes& bytes) {
  const std::size_t size = bytes.size();
  std::size_t p = 13;  // signature and logical screen descriptor
  if (size < p) return false;
  auto colourTable = [](std::uint8_t flags) -> std::size_t {
    return (flags & 0x80) ? 3u * (std::size_t{1} << ((flags & 0x07) + 1)) : 0;
  };
  // Skips a chain of data sub-blocks up to and including its empty block.
  auto skipSubBlocks = [&]() {
    while (p < size) {
      const std::size_t length = bytes[p++];
      if (length == 0) return true;
      if (size - p < length) return false;
      p += length;
    }
    return false;
  };
  p += colourTable(bytes[10]);
  while (p < size) {
    const std::uint8_t introducer = bytes[p++];
    if (introducer == 0x21) {  // extension: label, then its sub-blocks
      if (p >= size) return false;
      ++p;
      if (!skipSubBlocks()) return false;
    } else if (introducer == 0x2C) {  // image descriptor
      if (size - p < 9) return false;
      const std::uint8_t flags = bytes[p + 8];
      p += 9;
      const std::size_t table = colourTable(flags);
      if (size - p < table + 1) return false;
      p += table + 1;  // local colour table, LZW minimum code size
      return skipSubBlocks();
    } else {
      return false;  // the trailer before any image, or garbage
    }
  }
  return false;
}

std::uint32_t readLe32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Walks a JPEG's markers to its end-of-image marker (FF D9). libjpeg decodes
// a file cut short without an error, filling what is missing with grey, and
// Qt reports success: only the missing end marker tells. Segments are skipped
// by their lengths (an embedded thumbnail's end marker is not the file's) and
// entropy-coded data up to the next marker that is not a restart marker.
bool jpegComplete(const Bytes& bytes) {
  const std::size_t size = bytes.size();
  const std::uint8_t* data = bytes.data();
  std::size_t p = 2;  // past the start-of-image marker
  for (;;) {
    // A marker: FF, any number of FF fill bytes, the marker's code.
    if (p >= size || data[p] != 0xFF) return false;
    while (p < size && data[p] == 0xFF) ++p;
    if (p >= size) return false;
    const std::uint8_t marker = data[p++];
    if (marker == 0xD9) return true;  // end of image
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (size - p < 2) return false;
    const std::size_t length = static_cast<std::size_t>(data[p] << 8 | data[p + 1]);
    if (length < 2 || size - p < length) return false;
    p += length;
    if (marker != 0xDA) continue;
    // After a start of scan: entropy-coded data, in which FF is followed by
    // 00 (a stuffed byte) or a restart marker; anything else ends it.
    for (;;) {
      const void* found = std::memchr(data + p, 0xFF, size - p);
      if (found == nullptr) return false;
      p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
      std::size_t q = p + 1;
      while (q < size && data[q] == 0xFF) ++q;
      if (q >= size) return false;
      if (data[q] != 0x00 && (data[q] < 0xD0 || data[q] > 0xD7)) {
        p = q - 1;  // the last FF before the code starts the marker
        break;
      }
      p = q + 1;
    }
  }
}

// Whether a BMP holds all the pixel data its header describes. Qt's reader
// stops quietly where the data ends and shows the rows it got; it turns down
// headers it cannot read, which are left to it here.
bool bmpComplete(const Bytes& bytes) {
  constexpr std::size_t kFileHeader = 14;
  const std::size_t size = bytes.size();
  if (size < kFileHeader + 4) return false;
  const std::uint32_t headerSize = readLe32(bytes, 14);
  std::int64_t width = 0, height = 0;
  std::uint32_t bitsPerPixel = 0, compression = 0;
  if (headerSize == 12) {  // OS/2: 16-bit sizes, no compression
    if (size < 26) return false;
    width = static_cast<std::int16_t>(readLe16(bytes, 18));
    height = static_cast<std::int16_t>(readLe16(bytes, 20));
    bitsPerPixel = readLe16(bytes, 24);
  } else if (headerSize >= 40) {
    if (size < 34) return false;
    width = static_cast<std::int32_t>(readLe32(bytes, 18));
    height = static_cast<std::int32_t>(readLe32(bytes, 22));
    bitsPerPixel = readLe16(bytes, 28);
    compression = readLe32(bytes, 30);
  } else {
    return true;
  }
  const std::int64_t rows = height < 0 ? -height : height;
  if (width <= 0 || rows == 0 || bitsPerPixel == 0 || bitsPerPixel > 32) return true;
  // Where the pixels start: the file header says; never inside the headers.
  const std::size_t start =
      std::max<std::size_t>(readLe32(bytes, 10), kFileHeader + std::size_t{headerSize});

  constexpr std::uint32_t kRle8 = 1, kRle4 = 2;
  if (compression != kRle8 && compression != kRle4) {
    const std::int64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
    return start <= size && static_cast<std::int64_t>(size - start) / stride >= rows;
  }
  // Run-length data: complete at its end-of-bitmap code, or once every row
  // has ended.
  std::size_t p = start;
  std::int64_t endedRows = 0;
  for (;;) {
    if (p > size || size - p < 2) return false;
    const std::uint8_t count = bytes[p];
    const std::uint8_t code = bytes[p + 1];
    p += 2;
    if (count > 0) continue;  // a run of one value
    if (code == 1) return true;
    if (code == 0) {
      if (++endedRows >= rows) return true;
    } else if (code == 2) {  // a jump right and down
      if (size - p < 2) return false;
      endedRows += bytes[p + 1];
      p += 2;
      if (endedRows >= rows) return true;
    } else {  // `code` pixels as they are, padded to a whole word
      const std::size_t length = compression == kRle8 ? code : (code + 1u) / 2;
      p += length + (length & 1);
    }
  }
}

QImage readWithQt(const Bytes& bytes, const char* format) {
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // Only the named reader may run: never a guess from the content.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  return reader.read();
}

QImage readPcx(const Bytes& bytes) {
  std::optional<PcxImage> pcx = decodePcx(bytes.data(), bytes.size());
  if (!pcx) return {};
  QImage image(pcx->width, pcx->height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < pcx->height; ++y) {
    std::memcpy(image.scanLine(y), pcx->pixels.data() + static_cast<std::size_t>(y) * pcx->width,
                static_cast<std::size_t>(pcx->width) * sizeof(std::uint32_t));
  }
  return image;
}

}  // namespace

PictureKind recognisePicture(const Bytes& bytes) {
  if (bytes.size() < kPictureMinimumBytes) return PictureKind::None;
  if (startsWith(bytes, {'G', 'I', 'F', '8', '7', 'a'}) ||
      startsWith(bytes, {'G', 'I', 'F', '8', '9', 'a'})) {
    return PictureKind::Gif;
  }
  if (startsWith(bytes, {0xFF, 0xD8})) return PictureKind::Jpeg;
  if (startsWith(bytes, {0x89, 0x50, 0x4E, 0x47})) return PictureKind::Png;
  if (startsWith(bytes, {'B', 'M'})) return PictureKind::Bmp;
  if (startsWith(bytes, {0x00, 0x00, 0x01, 0x00}) && readLe16(bytes, 4) != 0) {
    return PictureKind::Icon;
  }
  if (startsWith(bytes, {0x00, 0x00, 0x02, 0x00}) && readLe16(bytes, 4) != 0) {
    return PictureKind::Cursor;
  }
  if (bytes[0] == 0x0A && bytes[1] <= 5 && bytes[2] == 0x01 && bytes[3] == 0x08) {
    return PictureKind::Pcx8;
  }
  if (startsWith(bytes, {0x0A, 0x03, 0x01, 0x01})) return PictureKind::Pcx1;
  return PictureKind::None;
}

QImage decodePicture(const Bytes& bytes) {
  switch (recognisePicture(bytes)) {
    case PictureKind::None:
      return {};
    case PictureKind::Gif:
      if (!gifFirstImageComplete(bytes)) return {};
      return readWithQt(bytes, "gif");
    case PictureKind::Jpeg:
      if (!jpegComplete(bytes)) return {};
      return readWithQt(bytes, "jpeg");
    case PictureKind::Png:
      // Qt refuses a PNG cut short (libpng fails on the missing data); it
      // takes one that lacks only the end chunk's checksum, whose pixels are
      // all there.
      return readWithQt(bytes, "png");
    case PictureKind::Bmp:
      if (!bmpComplete(bytes)) return {};
      return readWithQt(bytes, "bmp");
    case PictureKind::Icon:
      // Qt's icon reader refuses an icon or cursor whose first image is cut
      // short.
      return readWithQt(bytes, "ico");
    case PictureKind::Cursor:
      return readWithQt(bytes, "cur");
    case PictureKind::Pcx8:
    case PictureKind::Pcx1:
      return readPcx(bytes);
  }
  return {};
}

}  // namespace brindlow
