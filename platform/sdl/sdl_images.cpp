// Image handles: loaded sheets own a texture; derived images are rectangles
// of a sheet. Handles are never reused, so a stale one stays invalid. Sheets
// are decoded on a thread of their own (see PictureJob).
#include <SDL.h>
#include <png.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

namespace {

// A sheet's pixels, decoded on the picture thread: start-up shows its first
// frame without waiting for pictures it does not draw yet. The texture is
// made on the game's thread the first time the sheet is drawn, waiting for
// the decode only if it has not finished by then.
struct PictureJob {
  std::string path;
  std::vector<uint8_t> file;
  RgbaPicture picture;  // ARGB words once decoded
  bool done = false;
  bool ok = false;
};

struct Sheet {
  SDL_Texture* texture = nullptr;
  std::shared_ptr<PictureJob> job;  // until the texture is made
  bool alive = true;                // false once deleted, or its decode failed
};

struct Image {
  int sheet = -1;
  SDL_Rect source{};
  bool owner = false;  // deleting the owner deletes the sheet
  bool alive = false;
};

std::vector<Sheet> sheets;
std::vector<Image> images;

struct PictureThread {
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake, done;
  std::deque<std::shared_ptr<PictureJob>> queue;
  bool stop = false;
  ~PictureThread();  // a program that never shut the platform down still ends cleanly
};
PictureThread pictures;

void decodeOne(PictureJob& job) {
  if (!decodePngBytes(job.file, job.picture)) return;
  // ARGB like the target, the format SDL's renderers take without
  // converting; in place, the same four bytes a pixel.
  std::vector<uint8_t>& px = job.picture.pixels;
  for (size_t i = 0; i + 4 <= px.size(); i += 4) {
    const uint32_t argb =
        uint32_t(px[i + 3]) << 24 | uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2];
    std::memcpy(&px[i], &argb, 4);
  }
  job.ok = true;
}

void decodePictures() {
  lowerThisThreadsPriority();
  std::unique_lock held(pictures.lock);
  for (;;) {
    pictures.wake.wait(held, [] { return pictures.stop || !pictures.queue.empty(); });
    if (pictures.stop) return;
    const std::shared_ptr<PictureJob> job = pictures.queue.front();
    pictures.queue.pop_front();
    held.unlock();
    decodeOne(*job);
    job->file = {};
    held.lock();
    job->done = true;
    pictures.done.notify_all();
  }
}

void queuePicture(const std::shared_ptr<PictureJob>& job) {
  const std::lock_guard guard(pictures.lock);
  pictures.queue.push_back(job);
  if (!pictures.worker.joinable()) {
    pictures.stop = false;
    pictures.worker = std::thread(decodePictures);
  }
  pictures.wake.notify_one();
}

void stopPictureThread() {
  {
    const std::lock_guard guard(pictures.lock);
    pictures.stop = true;
    pictures.queue.clear();
  }
  pictures.wake.notify_all();
  if (pictures.worker.joinable()) pictures.worker.join();
  pictures.stop = false;
}

PictureThread::~PictureThread() { stopPictureThread(); }

// The sheet's texture, made from its decoded pixels the first time it is
// asked for.
bool realize(Sheet& sheet) {
  if (!sheet.alive) return false;
  if (!sheet.job) return sheet.texture != nullptr;
  const std::shared_ptr<PictureJob> job = std::move(sheet.job);
  {
    std::unique_lock held(pictures.lock);
    pictures.done.wait(held, [&] { return job->done; });
  }
  if (job->ok) {
    const RgbaPicture& picture = job->picture;
    sheet.texture = SDL_CreateTexture(video().renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
    if (sheet.texture != nullptr &&
        SDL_UpdateTexture(sheet.texture, nullptr, picture.pixels.data(), picture.width * 4) != 0) {
      SDL_DestroyTexture(sheet.texture);
      sheet.texture = nullptr;
    }
  } else {
    warnMissingFile(job->path.c_str(), "that picture stays invisible");
  }
  sheet.alive = sheet.texture != nullptr;
  return sheet.alive;
}

Image* findImage(int handle) {
  if (handle < 0 || size_t(handle) >= images.size()) return nullptr;
  Image& image = images[size_t(handle)];
  if (!image.alive || !sheets[size_t(image.sheet)].alive) return nullptr;
  return &image;
}

int addImage(const Image& image) {
  images.push_back(image);
  return int(images.size() - 1);
}

}  // namespace

bool lookUpImage(int image, ImageView& out) {
  const Image* found = findImage(image);
  if (found == nullptr || !realize(sheets[size_t(found->sheet)])) return false;
  out = ImageView{sheets[size_t(found->sheet)].texture, found->source};
  return true;
}

void destroyAllImages() {
  stopPictureThread();
  forgetScaledCopies();
  for (Sheet& sheet : sheets) {
    if (sheet.texture) SDL_DestroyTexture(sheet.texture);
  }
  sheets.clear();
  images.clear();
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

int loadImage(const char* path) {
  if (video().renderer == nullptr) return kInvalidHandle;
  // The file and its header now, so that a missing, unreadable or oversized
  // picture has no handle, as before; its pixels on the picture thread.
  auto job = std::make_shared<PictureJob>();
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  try {
    job->path = path;
    if (!readWholeFile(path, kMaxAssetFileBytes, job->file) ||
        !png_image_begin_read_from_memory(&header, job->file.data(), job->file.size())) {
      warnMissingFile(path, "that picture stays invisible");
      return kInvalidHandle;
    }
  } catch (const std::bad_alloc&) {
    return kInvalidHandle;
  }
  png_image_free(&header);
  if (header.width == 0 || header.height == 0 || header.width > kMaxPictureSide ||
      header.height > kMaxPictureSide) {
    warnMissingFile(path, "that picture stays invisible");
    return kInvalidHandle;
  }
  queuePicture(job);
  sheets.push_back(Sheet{nullptr, job, true});
  return addImage(Image{int(sheets.size() - 1),
                        SDL_Rect{0, 0, int(header.width), int(header.height)}, true, true});
}

int deriveImage(int left, int top, int width, int height, int sheet) {
  const Image* parent = findImage(sheet);
  if (parent == nullptr) return kInvalidHandle;
  const SDL_Rect wanted{parent->source.x + left, parent->source.y + top, width, height};
  SDL_Rect source;
  // Only what lies inside the parent can be drawn.
  if (!SDL_IntersectRect(&wanted, &parent->source, &source)) return kInvalidHandle;
  return addImage(Image{parent->sheet, source, false, true});
}

void deleteImage(int image) {
  Image* found = findImage(image);
  if (found == nullptr) return;
  found->alive = false;
  if (found->owner) {
    Sheet& sheet = sheets[size_t(found->sheet)];
    if (sheet.texture != nullptr) SDL_DestroyTexture(sheet.texture);
    forgetScaledCopies();
    sheet.texture = nullptr;
    sheet.job.reset();    // a decode still running finishes for nobody
    sheet.alive = false;  // every image cut from it is now invalid
  }
}

}  // namespace plat
