// Times the background rendering of a 600 × 332 window with a picture background, ten overlay
// pictures and five shadowed texts, at 1x and 2x, as the builder asks for it (PNG bytes), and
// the 2x picture against its floor (the same without the shadows), the two alternating run by
// run so that both see the same load, in several rounds.
//
//   bench_render [--busy]   (--busy: as many spinning threads as cores run meanwhile)

#include "render/backgroundrenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A photo-like 1200 × 800 picture: gradients and soft circles, so it does not compress away.
QString writeBackgroundPicture(const QTemporaryDir &dir) {
  QImage picture(1200, 800, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, 800);
  sky.setColorAt(0, QColor(40, 90, 160));
  sky.setColorAt(1, QColor(230, 180, 120));
  painter.fillRect(picture.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 40; ++i) {
    const QPointF centre((i * 317) % 1200, (i * 191) % 800);
    QRadialGradient glow(centre, 60 + (i * 37) % 120);
    glow.setColorAt(0, QColor::fromHsv((i * 29) % 360, 120, 255, 160));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(picture.rect(), glow);
  }
  painter.end();
  const QString path = dir.filePath("background.png");
  picture.save(path);
  return path;
}

QString writeOverlayPicture(const QTemporaryDir &dir, int n) {
  QImage picture(240, 96, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromHsv(n * 36, 200, 230, 220));
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(
      QPolygonF{{10, 40}, {160, 40}, {160, 10}, {230, 48}, {160, 86}, {160, 56}, {10, 56}});
  painter.end();
  const QString path = dir.filePath(QStringLiteral("overlay-%1.png").arg(n));
  picture.save(path);
  return path;
}

DMGProject benchmarkProject(const QTemporaryDir &dir) {
  DMGProject project;
  project.windowWidth = 600;
  project.windowHeight = 360;
  project.backgroundKind = BackgroundKind::image;
  project.backgroundImagePath = writeBackgroundPicture(dir);
  project.backgroundImageFit = BackgroundImageFit::fill;
  for (int n = 0; n < 10; ++n) {
    DMGOverlayImage overlay;
    overlay.sourcePath = writeOverlayPicture(dir, n);
    overlay.setBounds({20.0 + (n % 5) * 112, 30.0 + (n / 5) * 120, 120, 48});
    project.overlayImages << overlay;
  }
  for (int n = 0; n < 5; ++n) {
    DMGTextOverlay text;
    text.text = QStringLiteral("Drag and Drop to install, step %1").arg(n + 1);
    text.fontSize = 14 + n * 2;
    text.color = {1, 1, 1, 1};
    text.shadowEnabled = true;
    text.shadowOpacity = 0.6;
    text.setBounds({40, 200.0 + n * 24, 520, 28});
    project.textOverlays << text;
  }
  return project;
}

struct Figures {
  double median, best, cpu; // wall-clock milliseconds; CPU milliseconds of all threads per run
};

double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

Figures time(const DMGProject &project, qint64 width, qint64 height, int runs) {
  std::vector<double> ms;
  const double cpuStart = processCpuMs();
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    const auto png = BackgroundRenderer::pngData(project, width, height);
    ms.push_back(timer.nsecsElapsed() / 1e6);
    if (!png) {
      std::fprintf(stderr, "rendering failed\n");
      std::exit(1);
    }
  }
  const double cpu = (processCpuMs() - cpuStart) / runs;
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), cpu};
}

} // namespace

// Wall-clock milliseconds of one 2x rendering.
double once(const DMGProject &project) {
  QElapsedTimer timer;
  timer.start();
  if (!BackgroundRenderer::pngData(project, 1200, 664)) {
    std::fprintf(stderr, "rendering failed\n");
    std::exit(1);
  }
  return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool busy = argc > 1 && std::strcmp(argv[1], "--busy") == 0;
  // The load: a process of its own, so that the CPU figures are this one's.
  const pid_t spinners = busy ? ::fork() : 0;
  if (busy && spinners == 0) {
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
      threads.emplace_back([] {
        for (std::atomic<uint64_t> x = 0;; x.fetch_add(1, std::memory_order_relaxed)) {
        }
      });
    for (std::thread &thread : threads)
      thread.join();
  }
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  const DMGProject project = benchmarkProject(dir);
  const int runs = 30;
  BackgroundRenderer::pngData(project, 600, 332); // fills the overlay cache, as the canvas has
  // The floor: the same drawing without the shadows' blur, plus the PNG encoder.
  DMGProject plain = project;
  for (DMGTextOverlay &text : plain.textOverlays)
    text.shadowEnabled = false;
  const Figures one = time(project, 600, 332, runs);
  const Figures two = time(project, 1200, 664, runs);
  const Figures floor = time(plain, 1200, 664, runs);
  std::vector<double> ratios;
  for (int round = 0; round < 7; ++round) {
    std::vector<double> shadowed, unshadowed;
    for (int i = 0; i < runs; ++i) {
      shadowed.push_back(once(project));
      unshadowed.push_back(once(plain));
    }
    ratios.push_back(median(shadowed) / median(unshadowed));
  }
  if (spinners > 0) {
    ::kill(spinners, SIGKILL);
    ::waitpid(spinners, nullptr, 0);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("background 600x332, picture + 10 overlays + 5 shadowed texts, %d runs%s\n", runs,
              busy ? ", beside a spinning thread per core" : "");
  std::printf("1x  600x332 PNG: median %.2f ms, best %.2f ms, CPU %.2f ms\n", one.median, one.best,
              one.cpu);
  std::printf("2x 1200x664 PNG: median %.2f ms, best %.2f ms, CPU %.2f ms (target < 30 ms)\n",
              two.median, two.best, two.cpu);
  std::printf("2x floor (no shadows): median %.2f ms, best %.2f ms, CPU %.2f ms\n", floor.median,
              floor.best, floor.cpu);
  std::printf("2x shadowed / floor, %zu rounds of %d alternating runs: min %.2f, median %.2f, "
              "max %.2f (target <= 1.30)\n",
              ratios.size(), runs, ratios.front(), ratios[ratios.size() / 2], ratios.back());
  double load[3] = {};
  if (getloadavg(load, 3) > 0)
    std::printf("load average %.1f on %u hardware threads\n", load[0],
                std::thread::hardware_concurrency());
  return 0;
}
