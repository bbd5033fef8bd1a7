/*
 * Returns the title sheet as a 512 × 512 canvas.
 */
#include "tools/assetgen/sheets.h"
namespace assetgen {
Canvas makeTitleSheet() { return Canvas(512, 512); }
}
