// Showing a chart picture on a canvas (recognise, decode, lay out, draw the
// kept drawing) against Qt's bare decoding of the same GIF, the floor of what
// the canvas can cost. Compare BM_SetCanvasPicture with BM_QImageLoadFromData.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "charts/canvas_picture.h"
#include "charts/chart_canvas.h"

namespace {

// A 545 x 300 intraday chart like the service's: white ground, a dashed grid,
// a price line and volume bars, in an 8-colour palette.
brindlow::Bytes chartGif() {
  constexpr int kWidth = 545, kHeight = 300;
  std::vector<GifByteType> pixels(kWidth * kHeight, 0);
  // Coordinates outside 545 x 300 are dropped here, so the price line and the bars never write
  // past the pixel vector.
  auto set = [&](int x, int y, GifByteType c) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[y * kWidth + x] = c;
  };
  // Nine grid rows, 16, 40, … 208, 24 apart; x / 3 alternating even and odd gives dashes of three
  // pixels on and three off, in palette index 2.
  for (int y = 16; y <= 208; y += 24) {
    for (int x = 56; x < kWidth - 56; ++x) {
      if ((x / 3) % 2 == 0) set(x, y, 2);
    }
  }
  for (int x = 56; x < kWidth - 56; ++x) {
    // The price swings at most 80 rows either side of 112, so it stays between rows 32 and 192; it
    // is drawn in index 5 and two rows thick.
    const int price = 112 + static_cast<int>(60 * std::sin(x / 23.0) + 20 * std::sin(x / 5.0));
    set(x, price, 5);
    set(x, price + 1, 5);
    // Heights run from 10 to 59: for x = 56, 56 * 7919 = 443464, which leaves 14 mod 50, giving a
    // bar from row 258 to 282, in index 3 on odd columns and 4 on even ones.
    const int volume = 10 + (x * 7919) % 50;
    for (int y = 282 - volume; y <= 282; ++y) set(x, y, (x % 2) ? 3 : 4);
  }

  GifColorType colours[8] = {{255, 255, 255}, {0, 0, 0},     {214, 214, 214}, {224, 32, 32},
                             {16, 150, 48},   {24, 64, 200}, {230, 150, 20},  {90, 90, 90}};
  brindlow::Bytes out;
  // giflib hands back the `&out` given to EGifOpen as UserData; returning `length` reports every
  // byte as written.
  auto write = [](GifFileType* gif, const GifByteType* data, int length) {
    auto* sink = static_cast<brindlow::Bytes*>(gif->UserData);
    sink->insert(sink->end(), data, data + length);
    return length;
  };
  int error = 0;
  // Any giflib failure aborts, since no benchmark can run without the picture.
  GifFileType* gif = EGifOpen(&out, write, &error);
  if (gif == nullptr) std::abort();
  ColorMapObject* map = GifMakeMapObject(8, colours);
  // Marks the file as GIF89.
  EGifSetGifVersion(gif, true);
  // One image covering the whole screen, not interlaced, with no local map, so the global 8-entry
  // map and background index 0 apply.
  if (EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) != GIF_OK) {
    std::abort();
  }
  // Rows go top to bottom, each `kWidth` bytes taken from the row-major buffer.
  for (int y = 0; y < kHeight; ++y) {
    if (EGifPutLine(gif, &pixels[y * kWidth], kWidth) != GIF_OK) std::abort();
  }
  // Closing writes the rest of the stream through `write` and frees `gif`; the colour map is freed
  // on its own afterwards.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

const brindlow::Bytes& gifBytes() {
  // Encoded once, on first use, and shared by every benchmark, so the encoding is never timed.
  static const brindlow::Bytes bytes = chartGif();
  return bytes;
}

void BM_QImageLoadFromData(benchmark::State& state) {
  // The copy into a QByteArray happens before the loop, so each iteration times only the decode.
  const QByteArray data(reinterpret_cast<const char*>(gifBytes().data()),
                        static_cast<qsizetype>(gifBytes().size()));
  for (auto _ : state) {
    QImage image;
    benchmark::DoNotOptimize(image.loadFromData(data));
  }
}
BENCHMARK(BM_QImageLoadFromData)->Unit(benchmark::kMicrosecond);

// Recognition and decoding alone, without the canvas's drawing.
void BM_DecodePicture(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(brindlow::decodePicture(gifBytes()));
}
BENCHMARK(BM_DecodePicture)->Unit(benchmark::kMicrosecond);

// The same chart as a JPEG or a BMP file: the canvas walks the file to its
// end before decoding it. Compare BM_DecodeOtherKind with BM_QtDecodeOtherKind.
const brindlow::Bytes& chartAs(const char* format) {
  // One file per format name, made on the first call for that format and reused after; an empty
  // entry means it is not made yet.
  static std::map<std::string, brindlow::Bytes> files;
  brindlow::Bytes& bytes = files[format];
  if (bytes.empty()) {
    QImage chart;
    chart.loadFromData(QByteArray(reinterpret_cast<const char*>(gifBytes().data()),
                                  static_cast<qsizetype>(gifBytes().size())));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The palette image is turned into 32-bit RGB before Qt writes it in `format`; a failed save
    // aborts.
    if (!chart.convertToFormat(QImage::Format_RGB32).save(&buffer, format)) std::abort();
    bytes.assign(data.begin(), data.end());
  }
  return bytes;
}

void BM_QtDecodeOtherKind(benchmark::State& state, const char* format) {
  const brindlow::Bytes& bytes = chartAs(format);
  const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<qsizetype>(bytes.size()));
  for (auto _ : state) benchmark::DoNotOptimize(QImage::fromData(data, format));
}
void BM_DecodeOtherKind(benchmark::State& state, const char* format) {
  const brindlow::Bytes& bytes = chartAs(format);
  for (auto _ : state) benchmark::DoNotOptimize(brindlow::decodePicture(bytes));
  // One more decode after the timed loop, so a picture that never decodes shows as an error
  // instead of a quick time.
  if (brindlow::decodePicture(bytes).isNull()) state.SkipWithError("the picture did not decode");
}
BENCHMARK_CAPTURE(BM_QtDecodeOtherKind, jpeg, "jpeg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeOtherKind, jpeg, "jpeg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QtDecodeOtherKind, bmp, "bmp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeOtherKind, bmp, "bmp")->Unit(benchmark::kMicrosecond);

void BM_SetCanvasPicture(benchmark::State& state, brindlow::PictureLayout layout, QSize size) {
  // The canvas is made once; each iteration only replaces its picture.
  brindlow::ChartCanvas canvas(size, layout);
  for (auto _ : state) {
    brindlow::setCanvasPicture(canvas, gifBytes());
    // Touching the drawing's pixels keeps the layout and drawing in the timed work.
    benchmark::DoNotOptimize(canvas.drawing().constBits());
  }
  if (brindlow::canvasPicture(canvas).empty()) state.SkipWithError("the GIF was not shown");
}
// The chart grid's canvas (shrunk to fit) and the enlarged chart's (tiled).
BENCHMARK_CAPTURE(BM_SetCanvasPicture, centred_fit, brindlow::PictureLayout::CentredFit,
                  QSize(296, 181))
    ->Unit(benchmark::kMicrosecond);
// Tiled at the GIF's own size, 545 x 300.
BENCHMARK_CAPTURE(BM_SetCanvasPicture, tiled, brindlow::PictureLayout::Tiled, QSize(545, 300))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Defaults to Qt's offscreen platform, so the run needs no display; an explicit setting is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // An unknown argument ends the run with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
