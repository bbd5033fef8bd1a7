// A deliberate fault for the include-order test: objects/ reaching up into game/.
#include "game/rule.h"
