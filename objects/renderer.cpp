// Drawing one object in each of its draw modes, and the clips.
#include "objects/renderer.h"

#include "objects/geometry.h"
#include "platform/platform.h"

// Turns one object's state into a platform draw call, chosen by its draw mode after the blend is
// set and the position rounded to whole pixels. Playfield modes add the playfield's origin and
// draw under whatever clip is in force. Screen modes open the clip to the whole screen and leave
// the object clip behind.
void setObjectClip() { plat::setClip(141, 81, 498, 398); }

void setTextClip() {
  plat::setClip(kPlayfieldLeft, kPlayfieldTop, kPlayfieldLeft + kPlayfieldWidth,
                kPlayfieldTop + kPlayfieldHeight);
}

void drawObject(const GameObject& obj) {
  plat::setBlend(obj.blendMode, int(obj.blendValue));
  const int x = roundToInt(obj.x);
  const int y = roundToInt(obj.y);
  switch (obj.drawMode) {
    case DrawMode::kRotatedPlayfield:
      plat::drawRotated(x + kPlayfieldLeft, y + kPlayfieldTop, obj.scale, degToRad(obj.angle),
                        obj.image, obj.transparent, obj.flipped);
      break;
    case DrawMode::kAtPlayfield:
      plat::drawImage(x + kPlayfieldLeft, y + kPlayfieldTop, obj.image, obj.transparent);
      break;
    // Placed by the two corners in rect alone; x and y play no part. Corners 0, 0 and 360, 400
    // land on 140, 40 and 500, 440.
    case DrawMode::kStretchedPlayfield:
      plat::drawStretched(roundToInt(obj.rect[0]) + kPlayfieldLeft,
                          roundToInt(obj.rect[1]) + kPlayfieldTop,
                          roundToInt(obj.rect[2]) + kPlayfieldLeft,
                          roundToInt(obj.rect[3]) + kPlayfieldTop, obj.image, obj.transparent);
      break;
    case DrawMode::kRotatedScreen:
      plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
      plat::drawRotated(x, y, obj.scale, degToRad(obj.angle), obj.image, obj.transparent,
                        obj.flipped);
      // Needed so the next playfield object is clipped again.
      setObjectClip();
      break;
    case DrawMode::kAtScreen:
      plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
      plat::drawImage(x, y, obj.image, obj.transparent);
      setObjectClip();
      break;
  }
}
