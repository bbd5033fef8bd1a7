// The objects of the play in progress in one plain record: the player, the
// pools, the texts, the fade and the random generator. Game code reaches it
// through objectState(), which is the thread's active play (scenes/play.h).
#pragma once

#include <array>
#include <cstdint>

#include "objects/game_object.h"
#include "objects/random.h"
#include "objects/text_objects.h"

inline constexpr int kBulletPoolSize = 1024;
inline constexpr int kEffectPoolSize = 1024;

struct ObjectState {
  GameObject PlayerSlot;
  std::array<GameObject, kBulletPoolSize> BulletPool;
  std::array<GameObject, kEffectPoolSize> EffectPool;
  std::array<TextObject, kTextPoolSize> TextPool;
  // One past the highest slot of each pool that may be live: every slot from
  // here up is free, so the loops over a pool stop here. Raised by a spawn,
  // lowered after each update pass.
  int32_t bulletTop = 0, effectTop = 0;
  RandomState random;
  double FadeLevel = 0.0;  // 255 = picture fully visible, 0 = dark
  uint8_t nowLoadingVisible = 0;
};

// Set with the rest of the play by usePlay (scenes/play.h); never null.
extern constinit thread_local ObjectState* activeObjectState;
inline ObjectState& objectState() { return *activeObjectState; }
