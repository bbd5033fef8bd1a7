// The board header the deliberate fault reaches for.
#pragma once
