// A deliberate fault for the include-order test: the game reaching into the board.
#include "board/board_api.h"
