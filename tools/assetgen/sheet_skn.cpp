/*
 * Returns the screen frame as a 640 × 480 canvas.
 */
#include "tools/assetgen/sheets.h"
namespace assetgen {
Canvas makeScreenFrame() { return Canvas(640, 480); }
}
