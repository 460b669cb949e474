#include <gmock/gmock.h>

#include <QBuffer>
#include <QImageWriter>

#include "charts/canvas_picture.h"
#include "fixtures.h"

namespace brindlow {
namespace {

using testing::readChartFixture;

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000, kMagenta = 0xFFFF00FF;

Bytes left(const Bytes& b, std::size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(CanvasPicture, EachKindOfTheTableDecodes) {
  struct Case {
    const char* file;
    PictureKind kind;
    QSize size;
    QRgb topLeft, bottomRight;
  };
  const Case cases[] = {
      {"picture.gif", PictureKind::Gif, {4, 2}, kRed, kMagenta},
      {"picture87.gif", PictureKind::Gif, {4, 2}, kRed, kMagenta},
      {"two_frames.gif", PictureKind::Gif, {4, 2}, kRed, kRed},  // the first image only
      {"picture.png", PictureKind::Png, {4, 2}, kRed, kMagenta},
      {"picture.bmp", PictureKind::Bmp, {4, 2}, kRed, kMagenta},
      {"picture.ico", PictureKind::Icon, {4, 2}, kRed, kMagenta},
      {"picture.cur", PictureKind::Cursor, {4, 2}, kRed, kMagenta},
      {"picture8.pcx", PictureKind::Pcx8, {4, 2}, kRed, kMagenta},
      {"picture1.pcx", PictureKind::Pcx1, {10, 2}, kWhite, kWhite},
  };
  for (const Case& c : cases) {
    const Bytes bytes = readChartFixture(c.file);
    EXPECT_EQ(recognisePicture(bytes), c.kind) << c.file;
    const QImage image = decodePicture(bytes);
    ASSERT_FALSE(image.isNull()) << c.file;
    EXPECT_EQ(image.size(), c.size) << c.file;
    EXPECT_EQ(image.pixel(0, 0), c.topLeft) << c.file;
    EXPECT_EQ(image.pixel(c.size.width() - 1, c.size.height() - 1), c.bottomRight) << c.file;
  }
  const QImage gif = decodePicture(readChartFixture("picture.gif"));
  EXPECT_EQ(gif.pixel(1, 0), kGreen);
  EXPECT_EQ(gif.pixel(2, 0), kBlue);
  EXPECT_EQ(gif.pixel(0, 1), kBlack);
}

TEST(CanvasPicture, JpegDecodesNearItsColour) {
  const Bytes bytes = readChartFixture("red.jpg");
  EXPECT_EQ(recognisePicture(bytes), PictureKind::Jpeg);
  const QImage image = decodePicture(bytes);
  ASSERT_EQ(image.size(), QSize(16, 16));
  const QColor c = image.pixelColor(8, 8);
  EXPECT_GT(c.red(), 240);
  EXPECT_LT(c.green(), 16);
  EXPECT_LT(c.blue(), 16);
}

TEST(CanvasPicture, ShortUnknownAndBrokenBytesAreNoPicture) {
  const Bytes gif = readChartFixture("picture.gif");
  Bytes iconWithoutImages = readChartFixture("picture.ico");
  iconWithoutImages[4] = 0;
  Bytes cursorWithoutImages = readChartFixture("picture.cur");
  cursorWithoutImages[4] = 0;
  Bytes pcx1Version5 = readChartFixture("picture1.pcx");
  pcx1Version5[1] = 5;
  Bytes pcx8Version6 = readChartFixture("picture8.pcx");
  pcx8Version6[1] = 6;
  Bytes pngCalledBmp = readChartFixture("picture.png");
  pngCalledBmp[0] = 'B';
  pngCalledBmp[1] = 'M';
  Bytes gifOfUnknownVersion = gif;
  gifOfUnknownVersion[4] = '8';  // "GIF88a"

  struct Case {
    const char* what;
    Bytes bytes;
    PictureKind kind;
  };
  const Case cases[] = {
      {"empty", {}, PictureKind::None},
      {"seven bytes of a GIF", left(gif, 7), PictureKind::None},
      {"an HTML error page", readChartFixture("error_page.html"), PictureKind::None},
      {"icon with no images", iconWithoutImages, PictureKind::None},
      {"cursor with no images", cursorWithoutImages, PictureKind::None},
      {"1-bit PCX other than version 3", pcx1Version5, PictureKind::None},
      {"8-bit PCX of version 6", pcx8Version6, PictureKind::None},
      {"GIF of an unknown version", gifOfUnknownVersion, PictureKind::None},
      // Recognised, but only the reader of the recognised kind may run.
      {"PNG data behind a BMP signature", pngCalledBmp, PictureKind::Bmp},
      {"eight bytes of a GIF", left(gif, 8), PictureKind::Gif},
      {"eight bytes of a PNG", left(readChartFixture("picture.png"), 8), PictureKind::Png},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recognisePicture(c.bytes), c.kind) << c.what;
    EXPECT_TRUE(decodePicture(c.bytes).isNull()) << c.what;
  }
}

TEST(CanvasPicture, GifCutShortBeforeTheEndOfItsFirstImageIsNoPicture) {
  const Bytes gif = readChartFixture("picture.gif");
  ASSERT_EQ(gif.back(), 0x3B);
  // Up to the image's closing empty block, every cut is refused; Qt alone
  // would draw the part that arrived.
  const std::size_t imageEnd = gif.size() - 1;
  for (std::size_t n = 8; n < imageEnd; ++n) {
    EXPECT_TRUE(decodePicture(left(gif, n)).isNull()) << "cut to " << n;
  }
  // Without only the trailer the first image is complete.
  EXPECT_EQ(decodePicture(left(gif, imageEnd)).size(), QSize(4, 2));
}

// A picture with detail everywhere, so that every part of a file matters.
QImage gradient(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
  }
  return image;
}

Bytes written(const QImage& image, const char* format, bool progressive = false) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image)) << format;
  return Bytes(data.begin(), data.end());
}

// A JPEG carrying another JPEG (a thumbnail, say) in an application segment:
// the thumbnail's end marker comes long before the file's.
Bytes jpegWithThumbnail() {
  const Bytes main = written(gradient({64, 48}), "jpeg");
  const Bytes thumbnail = written(gradient({8, 6}), "jpeg");
  const std::size_t length = thumbnail.size() + 2;
  Bytes out(main.begin(), main.begin() + 2);  // start of image
  out.insert(out.end(), {0xFF, 0xEF, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), thumbnail.begin(), thumbnail.end());
  out.insert(out.end(), main.begin() + 2, main.end());
  return out;
}

// The 4 x 2 picture of the fixtures as an 8-bit BMP with run-length coding:
// the bottom row as it is, the top row in runs, each row ended, then the end.
Bytes rle8Bmp() {
  const std::uint8_t palette[8][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                                      {0, 0, 0},   {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  const Bytes pixels = {0, 4, 4, 5, 6, 7, 0, 0,        // bottom row: four pixels as they are
                        1, 0, 1, 1, 1, 2, 1, 3, 0, 0,  // top row: four runs of one
                        0, 1};                         // end of bitmap
  constexpr std::uint32_t kOffset = 14 + 40 + 8 * 4;
  Bytes b;
  auto le = [&b](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  b.push_back('B');
  b.push_back('M');
  le(kOffset + static_cast<std::uint32_t>(pixels.size()), 4);
  le(0, 4);
  le(kOffset, 4);
  le(40, 4);  // header size
  le(4, 4);   // width
  le(2, 4);   // height, bottom-up
  le(1, 2);   // planes
  le(8, 2);   // bits per pixel
  le(1, 4);   // RLE8
  le(static_cast<std::uint32_t>(pixels.size()), 4);
  le(0, 4);
  le(0, 4);
  le(8, 4);  // colours used
  le(0, 4);
  for (const auto& c : palette) {
    b.insert(b.end(), {c[2], c[1], c[0], 0});
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

QImage qtAlone(const Bytes& bytes, const char* format) {
  return QImage::fromData(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
      format);
}

// Cut short anywhere before it is complete, a picture of any kind is no
// picture: Qt alone would show the part that arrived (a JPEG greyed below,
// a BMP's missing rows). Whole files decode as Qt decodes them.
TEST(CanvasPicture, APictureCutShortOfItsEndIsNoPictureWhateverItsKind) {
  QImage indexed = gradient({64, 48}).convertToFormat(QImage::Format_Indexed8);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* format;       // for Qt's own reading of the whole file; nullptr for PCX
    std::size_t missingOkay;  // trailing bytes it may lack and still be whole
  };
  const Case cases[] = {
      {"JPEG", written(gradient({64, 48}), "jpeg"), "jpeg", 0},
      {"progressive JPEG", written(gradient({64, 48}), "jpeg", true), "jpeg", 0},
      {"JPEG with a thumbnail", jpegWithThumbnail(), "jpeg", 0},
      {"JPEG fixture", readChartFixture("red.jpg"), "jpeg", 0},
      // libpng fails on missing data; Qt takes a file lacking only the end
      // chunk's checksum, whose pixels are all there.
      {"PNG", written(gradient({64, 48}), "png"), "png", 4},
      {"24-bit BMP", written(gradient({64, 48}), "bmp"), "bmp", 0},
      {"8-bit BMP", written(indexed, "bmp"), "bmp", 0},
      {"BMP fixture", readChartFixture("picture.bmp"), "bmp", 0},
      {"run-length BMP", rle8Bmp(), "bmp", 2},  // every row ended: whole without the end code
      {"icon", written(gradient({32, 32}), "ico"), "ico", 0},
      {"icon fixture", readChartFixture("picture.ico"), "ico", 0},
      {"cursor fixture", readChartFixture("picture.cur"), "cur", 0},
      {"GIF fixture", readChartFixture("picture.gif"), "gif", 1},  // the trailer alone
      {"8-bit PCX", readChartFixture("picture8.pcx"), nullptr, 0},
      {"1-bit PCX", readChartFixture("picture1.pcx"), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t size = c.bytes.size();
    const std::size_t whole = size - c.missingOkay;
    const QImage full = decodePicture(c.bytes);
    ASSERT_FALSE(full.isNull());
    if (c.format != nullptr) {
      EXPECT_EQ(full, qtAlone(c.bytes, c.format));
    }
    for (std::size_t n :
         {kPictureMinimumBytes, size / 4, size / 2, size * 3 / 4, whole - 2, whole - 1}) {
      if (n < kPictureMinimumBytes || n >= whole) continue;
      EXPECT_TRUE(decodePicture(left(c.bytes, n)).isNull()) << "cut to " << n << " of " << size;
    }
    EXPECT_EQ(decodePicture(left(c.bytes, whole)), full);
  }
  // The thumbnail's end marker is not the file's.
  const Bytes withThumbnail = jpegWithThumbnail();
  const std::size_t thumbnailEnd = 6 + written(gradient({8, 6}), "jpeg").size();
  EXPECT_TRUE(decodePicture(left(withThumbnail, thumbnailEnd)).isNull());
  EXPECT_TRUE(decodePicture(left(withThumbnail, thumbnailEnd + 40)).isNull());
}

TEST(CanvasPicture, RunLengthBmpDecodes) {
  const QImage image = decodePicture(rle8Bmp());
  ASSERT_EQ(image.size(), QSize(4, 2));
  EXPECT_EQ(image.pixel(0, 0), kRed);
  EXPECT_EQ(image.pixel(1, 0), kGreen);
  EXPECT_EQ(image.pixel(0, 1), kBlack);
  EXPECT_EQ(image.pixel(3, 1), kMagenta);
}

}  // namespace
}  // namespace brindlow
