// How long the capture sheet takes to draw a frame, for every effect of both
// banks and for each bank's grid, on 1280 x 720 camera frames, against the
// floor every frame pays anyway: converting the camera's frame to an image and
// scaling it to the view. One thread (run it under "taskset -c 0").
// Usage: capture [frames-per-case]   (default 60)

#include "BenchCheck.h"
#include "capture/LMCaptureComposition.h"
#include "capture/LMFakeVideoSource.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Both sizes are 16:9 (1280 / 800 and 720 / 450 are both 1.6), so scaling with the aspect ratio
// kept fills the whole view.
constexpr QSize kFrameSize(1280, 720);
constexpr QSize kViewSize(800, 450);

// A camera frame as the camera gives it: NV12 (a luma plane and interleaved
// chroma at half resolution), made from a generated picture.
QVideoFrame cameraFrame(const QImage &picture)
{
    QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_NV12));
    // A frame that cannot be mapped comes back as an invalid QVideoFrame; main notices it when the
    // first frame's toImage() gives a null image.
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int width = picture.width(), height = picture.height();
    for (int y = 0; y < height; ++y) {
        // Each scan line is read as QRgb, so the picture has to be in a 32-bit format.
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        uchar *luma = frame.bits(0) + y * frame.bytesPerLine(0);
        // Two picture rows share one chroma row. Both planes step by bytesPerLine because rows may
        // be padded beyond the picture width.
        uchar *chroma = frame.bits(1) + (y / 2) * frame.bytesPerLine(1);
        for (int x = 0; x < width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // Integer BT.601 luma in video range: white gives (220 * 255 + 128 >> 8) + 16 = 235
            // and black gives 16.
            luma[x] = uchar(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
            if (y % 2 == 0 && x % 2 == 0) {
                // The top left pixel of each 2 x 2 block stands for the block, U in the even byte
                // and V after it. Grey cancels out to 128 in both. Writing x + 1 relies on an even
                // width.
                chroma[x] = uchar(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
                chroma[x + 1] = uchar(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
            }
        }
    }
    frame.unmap();
    return frame;
}

// Milliseconds per frame of work over frames frames (after one warm-up).
double millisecondsPerFrame(int frames, const std::function<void(int)> &work)
{
    // The warm-up passes index 0, which the timed loop then passes again, so work must cope with a
    // repeated index.
    work(0);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < frames; ++i)
        work(i);
    return clock.nsecsElapsed() / 1e6 / frames;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // Text that is not a number reads as 0 and becomes 1, so the division by frames stays defined.
    const int frames = argc > 1 ? qMax(1, std::atoi(argv[1])) : 60;

    QList<QVideoFrame> camera;
    for (int i = 0; i < 4; ++i)
        camera << cameraFrame(LMFakeVideoSource::makeFrame(kFrameSize, i + 1));
    if (camera.first().toImage().isNull()) {
        std::fprintf(stderr, "the camera frames cannot be converted here\n");
        return 1;
    }
    const auto convert = [&](int i) {
        return camera[i % camera.size()].toImage().convertToFormat(QImage::Format_RGB32);
    };

    const double floor = millisecondsPerFrame(frames, [&](int i) {
        const QImage image = convert(i).scaled(kViewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        Q_UNUSED(image);
    });
    // The floor is also the divisor of every ratio printed below.
    benchcheck::requireTime(floor, "the floor measured nothing");
    std::printf("capture: %d frames of %dx%d a case, view %dx%d, one thread\n", frames, kFrameSize.width(),
                kFrameSize.height(), kViewSize.width(), kViewSize.height());
    std::printf("floor (convert + scale to view): %6.2f ms/frame\n\n", floor);
    std::printf("%-14s %12s %12s %8s %14s\n", "case", "view ms", "ratio", "", "full-size ms");

    LMCaptureComposition composition;
    composition.setAspect(16, 9);
    // Nine labels for each of the two banks, matching effects 1 to 9 in the loop below.
    composition.setEffectLabels({QStringList(9, QStringLiteral("Effect")), QStringList(9, QStringLiteral("Effect"))});
    bool allUnderGoal = true;
    // Converted ahead of the timing, so the full-size case measures the composition alone.
    const QList<QImage> converted = {convert(0), convert(1), convert(2), convert(3)};
    for (int bank = 0; bank < LMCaptureComposition::BankCount; ++bank) {
        composition.setBankIndex(bank);
        // Index 0 is the bank's grid; 1 to 9 are its single effects.
        for (int effect = 0; effect <= 9; ++effect) {
            composition.setEffectIndex(effect);
            // Includes the frame conversion, as the floor does, which makes the two comparable as
            // a ratio.
            const double view = millisecondsPerFrame(frames, [&](int i) {
                composition.setVideoImage(convert(i));
                const QImage image = composition.image(kViewSize);
                Q_UNUSED(image);
            });
            const double full = millisecondsPerFrame(frames, [&](int i) {
                composition.setVideoImage(converted[i % converted.size()]);
                const QImage image = composition.image();
                Q_UNUSED(image);
            });
            benchcheck::requireTime(view, "a case measured nothing");
            // 33 ms is about 30 frames a second, and both the view and the full size have to keep
            // to it.
            const bool underGoal = view < 33.0 && full < 33.0;
            allUnderGoal = allUnderGoal && underGoal;
            char name[32];
            // The grid's format uses only the bank number; printf-style functions ignore the
            // surplus argument.
            std::snprintf(name, sizeof name, effect == 0 ? "bank %d grid" : "bank %d eff %d", bank + 1, effect);
            std::printf("%-14s %12.2f %11.2fx %8s %14.2f\n", name, view, view / floor, underGoal ? "" : "SLOW", full);
        }
    }
    std::printf("\ngoal: every effect and the grid under 33 ms a frame: %s\n", allUnderGoal ? "met" : "NOT met");
    return benchcheck::goalStatus(allUnderGoal);
}
