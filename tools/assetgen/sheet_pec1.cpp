/*
 * Returns the backdrop sheet as a 512 × 256 canvas.
 */
#include "tools/assetgen/sheets.h"
namespace assetgen {
Canvas makeBackdropSheet() { return Canvas(512, 256); }
}
