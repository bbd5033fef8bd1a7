// The seam between the game and the outside world.
//
// Game code (app/, input/, objects/, scenes/, game/) reaches window, drawing,
// sound, input, time, fonts and files only through these plain functions.
// Three implementations exist and one is chosen at link time:
//   platform/sdl/       the real game: SDL2, SDL2_mixer, SDL2_ttf, libpng
//   platform/headless/  tests and tools: virtual clock, scripted input,
//                       a record of every draw call and sound play
//   platform/web/       the game in a browser page (emscripten): canvas,
//                       Web Audio, keys and pad, frames from the page
//
// Image, sound and font handles are plain ints. Anything that fails to load
// yields kInvalidHandle, and drawing, playing or deleting an invalid handle
// does nothing, so the game never has to check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

namespace plat {

inline constexpr int kInvalidHandle = -1;

// ---- system --------------------------------------------------------------

// The picture the game composes, whatever the window's size.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct DisplaySettings {
  int colourDepth = 32;  // 32 or 16; the picture is always composed in 32 bits
  bool windowed = true;
  bool waitVsync = false;
  bool divideImages = false;
  // Where the window was last time: its size and place; when not placed,
  // 640 x 480 in the middle of the screen.
  bool placed = false;
  int x = 0, y = 0, width = kScreenWidth, height = kScreenHeight;
};

void setWindowCaption(const char* utf8);
void setDisplaySettings(const DisplaySettings& settings);

// The window's size and place on the desktop while it is not full screen
// (kept from before it went full screen), and whether it is now. False when
// there is no window.
struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool fullScreen = false;
};
bool windowGeometry(WindowGeometry& out);
// Full screen or back into the window, at once (as Alt+Enter switches).
void setFullScreen(bool on);
// Opens the window, renderer and (if there is one) the audio device.
// Returns false when the program cannot run at all.
bool init();
void shutdown();

// Handles pending window, keyboard and pad events. Returns false once the
// program must end (the window was closed).
bool processMessages();
// Called over and over by a busy wait instead of processMessages: same
// result. The headless platform advances its virtual clock by 1 ms here,
// so that only waits move its time.
bool processMessagesWhileWaiting();
// Milliseconds since an arbitrary start.
int32_t timeMs();
// The same clock in microseconds: timeMs() == timeUs() / 1000.
int64_t timeUs();
// Gives the processor away for about us microseconds; the system may sleep
// longer (the frame loop measures by how much). No messages are handled.
void sleepUs(int32_t us);
// Gives the processor away until timeUs() reaches deadlineUs (at once when
// it has); the system may wake later. No messages are handled.
void sleepUntilUs(int64_t deadlineUs);
// Waits ms milliseconds, processing messages and sleeping 1 ms at a time.
// Returns false when the program must end (the wait then ends at once).
bool waitMs(int32_t ms);

// ---- where the game's files are -----------------------------------------

inline constexpr int kMaxFolderPath = 1024;
struct GameFolders {
  char data[kMaxFolderPath];          // the pictures and sounds: "mirt", or a full path
  char sysdata[kMaxFolderPath];       // the settings and ranking: "sysdata", or a full path
  char where[128];                    // in words: why these folders
  char searched[4 * kMaxFolderPath];  // when none: every folder looked in, one a line
};
// mirt/ in the working folder (relative paths, as always), beside the
// executable (sysdata/ beside it), or installed in share/neroka/ (sysdata/
// in the player's own data folder). False when there is no mirt/ anywhere.
bool findGameFolders(GameFolders& out);
// A message the player must see although there is no window: standard error
// and, when standard error is no terminal (started from the desktop), a
// message box.
void showStartUpError(const char* title, const char* text);
// The message box alone, when standard error is no terminal, for a message
// already written there.
void showErrorBox(const char* title, const char* text);

// ---- input ---------------------------------------------------------------

// The 256 key states by the scan codes the game uses (1 = down).
inline constexpr int kScanEscape = 0x01;
inline constexpr int kScanA = 0x1E, kScanS = 0x1F, kScanD = 0x20, kScanF = 0x21;
inline constexpr int kScanZ = 0x2C, kScanX = 0x2D, kScanC = 0x2E, kScanV = 0x2F;
inline constexpr int kScanUp = 0xC8, kScanLeft = 0xCB, kScanRight = 0xCD, kScanDown = 0xD0;
inline constexpr int kScanW = 0x11, kScanO = 0x18;
inline constexpr int kScanBackspace = 0x0E, kScanReturn = 0x1C, kScanSpace = 0x39;
inline constexpr int kScanKeypadEnter = 0x9C;
void readKeys(std::span<uint8_t, 256> keys);

// Typing text (the player's name): while on, the keyboard's text, composed
// by the system's input method where there is one, is kept for
// takeTypedText; the field's place on the 640 x 480 picture lets the input
// method show its candidates beside it.
void startTextInput(int x, int y, int width, int height);
void stopTextInput();
// The text committed since the last call (UTF-8, whole characters), at most
// size - 1 bytes with a NUL after them; returns the bytes written.
int takeTypedText(char* out, int size);
// What the input method is composing and has not committed ("" when none).
const char* composingText();

// True while the window has lost the input focus (after having had it) or
// is minimised or hidden: the player has left it.
bool windowAway();

// Pad 1 as a bit set; the keyboard is not merged in.
inline constexpr int kPadDown = 0x001, kPadLeft = 0x002, kPadRight = 0x004, kPadUp = 0x008;
inline constexpr int kPadButton1 = 0x010;  // button k is kPadButton1 << (k - 1), k = 1 ... 8
int readPad1();

// ---- drawing -------------------------------------------------------------

enum BlendMode : int { kBlendNone = 0, kBlendAlpha = 1, kBlendAdd = 2 };
enum Filter : int { kFilterNearest = 0, kFilterBilinear = 1 };

using Colour = uint32_t;  // 0x00RRGGBB
constexpr Colour makeColour(int r, int g, int b) {
  return (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255);
}

void clearScreen();
void setFilter(Filter filter);
// Clip rectangle in screen pixels, right and bottom exclusive.
void setClip(int x1, int y1, int x2, int y2);
// value 0 ... 255; larger values are clamped to 255.
void setBlend(BlendMode mode, int value);
// Colour modulation of the pictures drawn from now on (each channel times
// tint / 255); white, the start, draws them as they are. Text has its own colour.
void setTint(Colour tint);
void drawImage(int x, int y, int image, bool transparent);
void drawStretched(int x1, int y1, int x2, int y2, int image, bool transparent);
void drawRotated(int x, int y, double scale, double angleRad, int image, bool transparent,
                 bool flipped);
void drawFilledBox(int x1, int y1, int x2, int y2, Colour colour);
// The picture of this frame is complete: show it.
void present();

// ---- images --------------------------------------------------------------

int loadImage(const char* path);
// A sub-image sharing the sheet's pixels; invalid when the sheet is.
int deriveImage(int left, int top, int width, int height, int sheet);
// Deleting a sheet invalidates every sub-image derived from it.
void deleteImage(int image);

// ---- fonts and text ------------------------------------------------------

// face is asked of the system's font matching; size in pixels.
int createFont(const char* face, int size, int thickness);
void drawString(int x, int y, const char* utf8, Colour colour, int font);
// How wide drawString would draw the (one-line) text, in pixels.
int textWidth(const char* utf8, int font);

// ---- sound ---------------------------------------------------------------

enum PlayMode : int { kPlayOnce = 0, kPlayLoop = 1 };
// WAV or MP3, decoded whole into memory (MP3 in the background: a play asked
// for before then starts once it is decoded); buffers = how many plays of it may
// overlap.
int loadSound(const char* path, int buffers);
// Starts decoding a sound that a later loadSound of the same file will take,
// in the background (the SDL platform does so for tunes); nothing else.
void preloadSound(const char* path);
// Starts a play from the beginning, in the background.
void playSound(int sound, PlayMode mode);
void stopSound(int sound);
void deleteSound(int sound);
// Where a looping play restarts when it reaches the end.
void setLoopPositionMs(int sound, int ms);
// Loudness of the tunes (MP3) and of the effects, 0 ... 100 percent of as
// made; applied to what is playing at once. 100 by default.
void setVolume(int musicPercent, int effectsPercent);

// ---- files ---------------------------------------------------------------

// readFile's answers besides a byte count. Only regular files are read: a
// folder, FIFO or device under the name counts as missing (and is never
// opened in a way that could block).
inline constexpr int kFileMissing = -1;     // nothing there, or not a regular file
inline constexpr int kFileUnreadable = -2;  // there, but cannot be read (permissions, I/O)

// Reads at most buffer.size() bytes of a whole file. Returns the number of
// bytes read, kFileMissing or kFileUnreadable.
int readFile(const char* path, std::span<uint8_t> buffer);

// Takes the lock every copy of the game and its tools hold while they read,
// merge and replace a file of this folder (creating the folder when
// missing), waiting for another holder. Returns a lock handle, or
// kInvalidHandle when the folder cannot be made or locked; work on without it.
int lockFolderOf(const char* path);
void unlockFolder(int lock);

// Replaces the file with data so that a crash at any moment leaves either the
// old or the new contents: writes a temporary beside it (created afresh,
// never through a link), syncs it and renames it over. False on failure; the
// old file is then untouched and lastFileError() says why. The caller holds
// lockFolderOf(path).
bool replaceFileLocked(const char* path, std::span<const uint8_t> data);
// The same, taking and releasing the folder's lock itself.
bool writeFileAtomic(const char* path, std::span<const uint8_t> data);
// Why the calling thread's last unreadable file or failed replacement failed, for a message
// ("No space left on device").
const char* lastFileError();

// Tells the player about a problem that the game works around (a ranking
// that cannot be saved): one line on standard error.
void reportProblem(const char* utf8);
// False when the file was there and could not be removed.
bool removeFile(const char* path);
// Calls each(name, context) for every entry of the folder but "." and "..".
// False when the folder cannot be read.
bool listFolder(const char* folder, void (*each)(const char* name, void* context), void* context);
// ---- files the game keeps under sysdata/ (replays/, outbox/) ----
// As readFile, writeFileAtomic, removeFile and listFolder for the file `name`
// in `folder`, but nothing is reached through a link: the folder's last part
// is opened without following one (a write makes it, 0700, when missing) and
// the file relative to it without following one either. A link there reads
// as missing, is listed as not regular, and is never written through;
// removing it removes the link alone.
int readFileIn(const char* folder, const char* name, std::span<uint8_t> buffer);
bool writeFileIn(const char* folder, const char* name, std::span<const uint8_t> data);
bool removeFileIn(const char* folder, const char* name);
struct KeptFile {
  const char* name = nullptr;
  bool regular = false;  // a plain file (not a link, folder, FIFO, ...)
  int64_t bytes = 0;
  int64_t modifiedUtc = 0;
};
// Calls each(file, context) for every entry but "." and ".."; false when the
// folder cannot be opened (missing, or a link).
bool listFilesIn(const char* folder, void (*each)(const KeptFile& file, void* context),
                 void* context);
const char* lastKeptFileError();

// The wall clock: seconds since 1970-01-01 00:00 UTC.
int64_t utcNow();
// A moment of that clock as the player's local calendar time. False when the
// system cannot tell it.
bool localTime(int64_t utcSeconds, std::tm& out);

// ---- HTTP ------------------------------------------------------------------
// Plain HTTP requests for the board client (net/), which calls them from its
// own worker thread: a request blocks until answered or timed out.

// Loads libcurl (on first use) and readies it; false, with the problem
// reported, when it cannot. Also lifts an earlier httpCancel().
bool httpOpen();
// Undoes httpOpen() once no request is in flight.
void httpClose();

struct HttpRequest {
  const char* method = "GET";  // "GET", or "POST" of `body`
  const char* url = "";
  std::span<const uint8_t> body;
  std::span<const char* const> headers;  // whole lines, "Name: value"
  int connectTimeoutS = 0;
  int timeoutS = 0;  // the whole request
};

struct HttpReply {
  int status = 0;         // 0 when no answer came (no server, timeout, cancelled)
  size_t length = 0;      // of the body kept in `into`
  bool overflow = false;  // the body did not fit: the rest was dropped
};

// Sends one request over plain http (no redirects followed) and keeps as
// much of the reply's body as fits in `into`.
HttpReply httpRequest(const HttpRequest& request, std::span<uint8_t> into);
// Cuts the request in flight at once, and fails every later one until the
// next httpOpen(). Callable from any thread.
void httpCancel();

}  // namespace plat
