#pragma once

// Photo-like 24-megapixel JPEGs for the benchmarks: gradients, hard edges of
// shapes and fine noise, different for every file, so that neither the
// decoder nor the page cache gets an easy ride.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace photolike {

inline constexpr int kWidth = 6000;
inline constexpr int kHeight = 4000;
// Gradients, hard edges of shapes and fine noise, different for every file.
inline QByteArray photoLikeJPEG(int seed)
{
    std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t state = 0x9E3779B9u ^ uint32_t(seed * 7919 + 1);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const double phase = seed * 0.37;
    const int cx = int(next() % kWidth), cy = int(next() % kHeight), radius = 400 + int(next() % 1200);
    const int boxX = int(next() % (kWidth - 1500)), boxY = int(next() % (kHeight - 1000));
    // The smooth parts depend on x or y alone: computed once per column and row.
    std::vector<int> redOfColumn(kWidth), greenOfColumn(kWidth), redOfRow(kHeight), greenOfRow(kHeight);
    for (int x = 0; x < kWidth; ++x) {
        const double fx = double(x) / kWidth;
        redOfColumn[x] = int(40 + 150 * fx);
        greenOfColumn[x] = int(30 * std::cos(4.0 * fx + phase));
    }
    for (int y = 0; y < kHeight; ++y) {
        const double fy = double(y) / kHeight;
        redOfRow[y] = int(40 * std::sin(6.0 * fy + phase));
        greenOfRow[y] = int(60 + 120 * fy);
    }
    for (int y = 0; y < kHeight; ++y) {
        unsigned char *row = rgb.data() + size_t(y) * kWidth * 3;
        const int blueScale = 100 * y / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            int r = redOfColumn[x] + redOfRow[y];
            int g = greenOfRow[y] + greenOfColumn[x];
            int b = 90 + blueScale * (kWidth - x) / kWidth;
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < radius * radius) {
                r = 230 - r / 4;
                g = g / 2;
            }
            if (x >= boxX && x < boxX + 1500 && y >= boxY && y < boxY + 1000)
                b = 255 - b;
            if (((x + 2 * y + seed * 13) / 37) % 11 == 0)
                r = g = b = 20;
            const int noise = int(next() & 31) - 16;
            row[3 * x] = (unsigned char)std::clamp(r + noise, 0, 255);
            row[3 * x + 1] = (unsigned char)std::clamp(g + noise, 0, 255);
            row[3 * x + 2] = (unsigned char)std::clamp(b + noise, 0, 255);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), kWidth, kWidth * 3, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    QByteArray out(reinterpret_cast<const char *>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// Writes count files "photoNNNN.jpg" into folder on every core; their paths.
inline QStringList generateFiles(const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
    std::atomic<int> nextIndex{0};
    std::vector<std::thread> threads;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < workers; ++t) {
        threads.emplace_back([&] {
            for (int i = nextIndex++; i < count; i = nextIndex++) {
                QFile file(paths[i]);
                if (file.open(QIODevice::WriteOnly))
                    file.write(photoLikeJPEG(i));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return paths;
}

} // namespace photolike
