// The player's own settings around the design's game: language, volume and
// mute, and the window's place, all kept in options.txt. Program state: a
// play never reads them, so plays and replays are the same whatever they are.
#pragma once

// At start-up, after the options file is read and before the platform
// opens: the window's remembered place and full screen (the settings file
// decides until one is stored; the command line decides over both).
void applyRememberedWindow();
// Right after the platform opened: the volumes and the mute.
void applyVolume();
// Once a frame, before the frame's steps: M mutes or unmutes anywhere; L on
// the title's menu switches the language.
void handleComfortKeys();
// Before the platform shuts down: the window's place, and the mute and the
// language when this run changed them, into options.txt.
void saveComforts();
// Forgets the keys held and what this run changed, as at program start.
void resetComforts();
