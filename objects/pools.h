// Fixed-capacity object pools, their free-slot searches and the loop that
// advances a pool by one frame.
#pragma once

#include <array>
#include <span>

#include "objects/game_object.h"
#include "objects/object_state.h"

// The bullet search hands out slots below this one only; when they are all
// busy it answers this slot, so a new bullet replaces the one in it.
inline constexpr int kBulletSearchLimit = 1020;

void spawnObject(GameObject& obj, ObjectKind kind, double x, double y, int32_t image,
                 DrawLayer layer);
void killObject(GameObject& obj);
// Frees the player, every bullet, every effect and every text object.
void clearAllObjects();

int findFreeBullet();
// Returns kEffectPoolSize when every slot is busy.
int findFreeEffect();
// The effect slot a spawn should use, or nullptr when the pool is full (the
// spawn is then skipped).
GameObject* freeEffectSlot();

// Count one frame of the current step; advance the step when due. True when
// the step changed in this call.
bool advanceStepAfter(PhaseCounter& p, int32_t n);
bool advanceStepIf(PhaseCounter& p, int32_t cond);

// One frame of a pool in slot order: each live object below `top` (the
// pool's mark in ObjectState) is updated; an object spawned into a higher
// slot during the pass raises the mark and is updated in this same pass.
// The mark is lowered to the highest live slot afterwards.
void updatePool(std::span<GameObject> pool, int32_t& top, void (*update)(GameObject&));
