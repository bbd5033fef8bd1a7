// Press to first changed pixel, measured from outside: an X client that
// presses a key with XTEST and polls a region of a window with XShm until a
// pixel there changes. bench/press_latency.sh runs it against the game and a
// bare SDL window in one X server.
//
//   neroka_press_latency_probe WINDOW KEY_A KEY_B X Y W H PRESSES
//
// Presses KEY_A and KEY_B in turn (each must change the region: a menu's
// cursor down, then up), PRESSES times, and prints one latency a line in
// microseconds and whether the region went darker or lighter (or "miss"
// when nothing changed within a second). Between presses it waits a random
// stretch of several frames, so that presses fall at every point of the
// frame alike. Before the first press it waits until the region has kept
// still for a while (a title fading in, a play starting).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

int64_t nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void sleepUs(int64_t us) {
  timespec span{time_t(us / 1000000), long(us % 1000000) * 1000};
  nanosleep(&span, nullptr);
}

struct Grabber {
  Display* display = nullptr;
  Window window = 0;
  int x = 0, y = 0, w = 0, h = 0;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};

  bool open() {
    const int screen = DefaultScreen(display);
    image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                            ZPixmap, nullptr, &shm, unsigned(w), unsigned(h));
    if (image == nullptr) return false;
    shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    if (shm.shmid < 0) return false;
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    const bool attached = XShmAttach(display, &shm) != 0;
    XSync(display, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    return attached;
  }
  // The region's pixels as they are now.
  bool grab(std::vector<char>& out) {
    if (!XShmGetImage(display, window, image, x, y, AllPlanes)) return false;
    out.assign(image->data, image->data + size_t(image->bytes_per_line) * size_t(h));
    return true;
  }
};

// True when the region shows something: not every pixel the same.
bool showsSomething(const std::vector<char>& pixels) {
  for (size_t i = 4; i + 4 <= pixels.size(); i += 4) {
    if (std::memcmp(&pixels[i], &pixels[0], 3) != 0) return true;
  }
  return false;
}

int64_t brightness(const std::vector<char>& pixels) {
  int64_t sum = 0;
  for (char c : pixels) sum += static_cast<unsigned char>(c);
  return sum;
}

// Waits until the region shows something and has not changed for `stillUs`,
// at most `boundUs`.
bool settle(Grabber& g, int64_t stillUs, int64_t boundUs) {
  std::vector<char> last, now;
  if (!g.grab(last)) return false;
  const int64_t start = nowUs();
  int64_t since = start;
  while (nowUs() - start < boundUs) {
    sleepUs(2000);
    if (!g.grab(now)) return false;
    if (now != last || !showsSomething(now)) {
      last.swap(now);
      since = nowUs();
    } else if (nowUs() - since >= stillUs) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: %s WINDOW KEY_A KEY_B X Y W H PRESSES\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor) ||
      !XShmQueryExtension(display)) {
    std::fprintf(stderr, "press_latency_probe: the X server lacks XTEST or MIT-SHM\n");
    return 1;
  }
  Grabber g;
  g.display = display;
  g.window = Window(std::strtoul(argv[1], nullptr, 0));
  const KeyCode keys[2] = {XKeysymToKeycode(display, XStringToKeysym(argv[2])),
                           XKeysymToKeycode(display, XStringToKeysym(argv[3]))};
  g.x = std::atoi(argv[4]), g.y = std::atoi(argv[5]), g.w = std::atoi(argv[6]),
  g.h = std::atoi(argv[7]);
  const int presses = std::atoi(argv[8]);
  if (keys[0] == 0 || keys[1] == 0 || g.w <= 0 || g.h <= 0 || !g.open()) return 1;
  XSetInputFocus(display, g.window, RevertToParent, CurrentTime);
  XSync(display, False);
  if (!settle(g, 400000, 20000000)) {
    std::fprintf(stderr, "press_latency_probe: the region never kept still\n");
    return 1;
  }

  std::mt19937 random(20261219);
  // 3 to 6 frames of 16.67 ms: the release seen, then any point of a frame.
  std::uniform_int_distribution<int64_t> gap(50000, 100000);
  std::vector<char> before, now;
  for (int i = 0; i < presses; ++i) {
    sleepUs(gap(random));
    if (!g.grab(before)) return 1;
    const KeyCode key = keys[i % 2];
    const int64_t pressed = nowUs();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XFlush(display);
    int64_t changed = -1;
    while (nowUs() - pressed < 1000000) {
      if (!g.grab(now)) return 1;
      if (now != before) {
        changed = nowUs();
        break;
      }
    }
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    if (changed < 0) {
      std::puts("miss");
    } else {
      // Which way the region went: darker (a cover came) or lighter.
      const char* way = brightness(now) < brightness(before) ? "darker" : "lighter";
      std::printf("%lld %s\n", static_cast<long long>(changed - pressed), way);
    }
    std::fflush(stdout);
  }
  XShmDetach(display, &g.shm);
  XCloseDisplay(display);
  return 0;
}
