// The name prompt over the result of a play that enters the ranking.
#include "app/name_prompt.h"

#include <span>
#include <string_view>
#include <utility>

#include "app/name_field.h"
#include "app/replay_watch.h"
#include "app/ui_draw.h"
#include "files/options_file.h"
#include "files/ranking_file.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/ui_texts.h"
#include "input/buttons.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"

namespace name_prompt {
namespace {

// Holds a play at its result while the player types a name. step runs before the play's own step:
// once wanted agrees it opens name_field, hands it each frame until the name is done, then stores
// the name and closes the field. The play stays held until the keys are up again, and draw paints
// only while the prompt is open.
struct Prompt {
  bool enabled = false;
  bool open = false;
  bool asked = false;  // once a run
  bool waitForRelease = false;
};
Prompt prompt;

// Under the result's panel (which ends above y 372).
constexpr int x1 = 190, y1 = 376, x2 = 450, y2 = 450;

bool wanted() {
  return prompt.enabled && !prompt.asked && !gameOptions.named && !watch.on &&
         sceneState().SceneId == SceneCode::kGame && timeUpBannerShown() &&
         placeForScore(gameState().score) > 0;
}

}  // namespace

void enable(bool on) { prompt.enabled = on; }

bool step() {
  if (prompt.waitForRelease) {
    // Without this wait, the Return that finished the name could reach the play as a press of its
    // own.
    if (readDeviceBits() != 0) return true;
    prompt.waitForRelease = false;
  }
  if (!prompt.open) {
    if (!wanted()) return false;
    // Set on opening, not on an answer: after an empty name wanted would otherwise hold again and
    // reopen the prompt.
    prompt.open = prompt.asked = true;
    name_field::open("", x1 + 16, y1 + 26, x2 - x1 - 32);
    return true;
  }
  if (name_field::step() == name_field::Step::kTyping) return true;
  const char* typed = name_field::text();
  if (typed[0] != '\0') {
    setPlayerName(typed);
    gameOptions.named = true;
    const std::pair<std::string_view, std::string_view> line{"name", playerName()};
    // A failed write is only reported; the name already set stays in use for this run.
    if (!writeOptionLines(optionsFilePath(), std::span(&line, 1))) {
      plat::reportProblem("could not keep the name in options.txt");
    }
  }
  name_field::close();
  prompt.open = false;
  prompt.waitForRelease = true;
  return true;
}

bool isOpen() { return prompt.open; }

void draw() {
  if (!prompt.open) return;
  ui::fullClip();
  ui::drawPanel(x1, y1, x2, y2);
  plat::setBlend(plat::kBlendNone, 255);
  ui::drawCentred(320, y1 + 6, uiText(UiText::kNamePrompt), ui::kWarmWhite, uiFont);
  name_field::draw();
  name_field::drawHintBelow();
}

void reset() {
  name_field::reset();
  // This clears enabled too, so enable(true) is needed again after a reset.
  makeFresh(prompt);
}

}  // namespace name_prompt
