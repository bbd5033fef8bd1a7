// Effect kinds: everything on screen that is neither the player nor a
// bullet. Each spawn is applied to a slot the effect search returned.
#pragma once

#include <cstdint>

#include "objects/game_object.h"

// Front end.
void spawnStaticImage(GameObject& obj, double x, double y, int32_t image, DrawLayer layer);
void spawnLogoFade(GameObject& obj);
void spawnMenuCursor(GameObject& obj);
int32_t menuSelection(const GameObject& cursor);  // 1 ... 3
void updateLogoFade(GameObject& obj);
void updateMenuCursor(GameObject& obj);

// Head-up display.
enum HudCaption : int32_t { kCaptionScore = 1, kCaptionTime = 2 };
void spawnFrameImage(GameObject& obj);
void spawnHudLabel(GameObject& obj, int32_t type);
// digit 0 ... 5: units ... hundred-thousands of the score; 6 ... 9: units
// ... thousands of the seconds left.
void spawnHudDigit(GameObject& obj, int32_t digit, double x, double y);
void updateHudDigit(GameObject& obj);

// Around the player.
enum HaloType : int32_t { kHaloClockwise = 1, kHaloCounter = 2 };
void spawnPlayerHalo(GameObject& obj, int32_t type);
void updatePlayerHalo(GameObject& obj);
// Four sparkles at a catch; each takes its own free effect slot.
void spawnSparkleBurst(double x, double y);
void spawnSparkle(GameObject& obj, double x, double y, int32_t delay, double scale);
void updateSparkle(GameObject& obj);

// Scenery.
void spawnBackgroundStrip(GameObject& obj, double speed, int32_t image);
void updateBackgroundStrip(GameObject& obj);
enum BannerType : int32_t { kBannerStart = 1, kBannerTimeUp = 100 };
void spawnBanner(GameObject& obj, int32_t type);
void updateBanner(GameObject& obj);
