// contact-sheet: every model of an archive drawn into one picture, its labels set in a
// system font through Qt. It runs in a helper of its own, so that the other commands that
// draw do not load Qt.
#include "cli/ThumbnailDrawing.h"

#include "archive/FolderArchive.h"
#include "cli/CliSupport.h"
#include "platform/images.h"
#include "render/offscreen.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace palkor::cli {

namespace {

// The sheet's look: a white page of cells, each the model's picture on a light square
// with two lines of text under it; a model that failed is a square crossed in red.
const QColor PageColour(255, 255, 255), SquareColour(232, 232, 232), NameColour(32, 32, 32),
    DisplayNameColour(96, 96, 96), FailedColour(204, 0, 0), FailedSquareColour(250, 222, 222);

// The largest sheet drawn: QPainter's limit to a side, and memory.
constexpr int64_t MaxSheetSide = 32767;
constexpr int64_t MaxSheetPixels = int64_t(1) << 28;

struct TSheetLayout {
  int32_t Columns = 1, Rows = 1;
  int32_t Padding = 0; // around each square, inside its cell
  int32_t LineHeight = 0;
  int32_t CellWidth = 0, CellHeight = 0;
  int32_t Width = 0, Height = 0;
};

TSheetLayout LayOut(size_t count, int32_t size, int32_t columns, const QFontMetrics& metrics) {
  TSheetLayout layout;
  const int64_t n = std::max<int64_t>(int64_t(count), 1);
  layout.Columns = columns > 0 ? columns : int32_t(std::ceil(std::sqrt(double(n))));
  layout.Columns = int32_t(std::min<int64_t>(layout.Columns, n));
  layout.Rows = int32_t((n + layout.Columns - 1) / layout.Columns);
  layout.Padding = std::max(4, size / 12);
  layout.LineHeight = metrics.height();
  layout.CellWidth = size + 2 * layout.Padding;
  layout.CellHeight = size + 2 * layout.Padding + 2 * layout.LineHeight;
  const int64_t width = int64_t(layout.CellWidth) * layout.Columns + 2 * layout.Padding;
  const int64_t height = int64_t(layout.CellHeight) * layout.Rows + 2 * layout.Padding;
  if (width > MaxSheetSide || height > MaxSheetSide || width * height > MaxSheetPixels)
    throw Exception(Format("The contact sheet would be %s x %s pixels: too large (fewer "
                           "columns or a smaller --size)",
                           std::to_string(width), std::to_string(height)));
  layout.Width = int32_t(width);
  layout.Height = int32_t(height);
  return layout;
}

// A Qt application without a display, for fonts. Qt's own warnings (a runtime folder it
// would like) are not the command's to print.
std::unique_ptr<QGuiApplication> FontApplication() {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  static int argc = 3;
  static char name[] = "palkor-sheet", option[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

void RunContactSheet(TThumbnailArgs& args) {
  DrawOnWorkerThreads(args);
  const TOffscreenDisplayWarmUp display; // while the models are listed
  const TArchiveKind kind = ArchiveKindForPath(args.Archive);
  const std::vector<TThumbnailItem> items = ThumbnailItemsFor(kind, args);

  const auto application = FontApplication();
  QFont font("DejaVu Sans");
  font.setPixelSize(std::clamp(args.Size / 11, 9, 40));
  const QFontMetrics metrics(font);
  const TSheetLayout layout = LayOut(items.size(), args.Size, args.Columns, metrics);
  QImage sheet(layout.Width, layout.Height, QImage::Format_RGB888);
  if (sheet.isNull()) throw Exception("Not enough memory for the contact sheet");
  sheet.fill(PageColour);

  std::mutex drawing;
  QPainter painter(&sheet);
  painter.setFont(font);
  auto squareOf = [&](size_t index) {
    const int32_t column = int32_t(index % size_t(layout.Columns));
    const int32_t row = int32_t(index / size_t(layout.Columns));
    return QRect(layout.Padding + column * layout.CellWidth + layout.Padding,
                 layout.Padding + row * layout.CellHeight + layout.Padding, args.Size, args.Size);
  };
  for (size_t index = 0; index < items.size(); ++index) {
    const QRect square = squareOf(index);
    painter.fillRect(square, SquareColour);
    const int32_t textWidth = layout.CellWidth - layout.Padding;
    const QRect nameLine(square.left() - layout.Padding / 2,
                         square.bottom() + 1 + layout.Padding / 2, textWidth, layout.LineHeight);
    const auto line = [&](const QRect& rect, const std::string& text, const QColor& colour) {
      painter.setPen(colour);
      painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter,
                       metrics.elidedText(QString::fromLatin1(text.data(), qsizetype(text.size())),
                                          Qt::ElideRight, textWidth));
    };
    line(nameLine, EscapeControls(items[index].Model.Member), NameColour);
    line(nameLine.translated(0, layout.LineHeight), EscapeControls(items[index].DisplayName()),
         DisplayNameColour);
  }
  // Pictures are laid in as they come, one at a time.
  const std::vector<size_t> failed =
      DrawThumbnails(kind, items, args, [&](size_t index, std::vector<uint8_t>& rgba) {
        const QImage picture(rgba.data(), args.Size, args.Size, args.Size * 4,
                             QImage::Format_RGBA8888);
        std::lock_guard<std::mutex> guard(drawing);
        painter.drawImage(squareOf(index), picture);
      });
  for (size_t index : failed) {
    const QRect square = squareOf(index);
    painter.fillRect(square, FailedSquareColour);
    painter.setPen(QPen(FailedColour, std::max(2, args.Size / 32)));
    painter.drawRect(square.adjusted(1, 1, -1, -1));
    const int32_t inset = args.Size / 4;
    const QRect cross = square.adjusted(inset, inset, -inset, -inset);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
  }
  painter.end();

  std::vector<uint8_t> rgb(size_t(layout.Width) * size_t(layout.Height) * 3);
  for (int32_t y = 0; y < layout.Height; ++y)
    std::copy_n(sheet.constScanLine(y), size_t(layout.Width) * 3,
                rgb.data() + size_t(y) * size_t(layout.Width) * 3);
  WritePNG(args.Out, layout.Width, layout.Height, rgb.data(), 3);
  if (!failed.empty()) throw TQuietFailure();
}

} // namespace palkor::cli
