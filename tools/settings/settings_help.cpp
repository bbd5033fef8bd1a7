// The text of neroka-settings --help.
#include "tools/settings/settings_help.h"

// Returns the complete help text as one constant string that lives as long as the program, so the
// caller must neither free nor modify it. Nothing in it is computed: defaults, ranges and button
// names are typed in by hand and have to be changed together with the code they describe. The
// BUTTON table, for instance, repeats kNames in button_names.cpp, and its example of a bare A as
// raw 5 and pad:A as raw 1 holds because parseRawButton looks among the keys first.
const char* settingsHelpText() {
  // A raw string literal, so line breaks, indentation and quotes reach the reader exactly as
  // typed, and a backslash would be printed rather than start an escape. The text starts right
  // after the opening parenthesis, which avoids a blank first line, and ends with a newline
  // because the closing delimiter sits on its own line. A closing parenthesis directly followed by
  // a double quote would end the literal early, so the text must not contain that pair. Indenting
  // the lines to match the code would shift the option columns in the output.
  return R"(usage: neroka-settings [OPTION]...

Shows the game's settings file, sysdata/config.hsd in the folder the game runs
from, in words, with the player's name and the board. With options it changes the settings and writes the whole file
again (a new file renamed over the old one, so it is never left half written).
A bad option changes nothing.

Settings (defaults in brackets):
  --colour=32|16          colour depth [32] (also --color). Kept for older
                          set-ups; the picture is always composed in 32-bit.
  --vsync=on|off          [off] on: the display's vertical blank paces the
                          game instead of its own 60-frames-a-second timer.
  --windowed=on|off       [on] off: the game starts in full screen.
                          Alt+Enter switches while it runs.
  --split-images=on|off   [off] allow one large picture to be split over
                          several textures.
  --speed=BUTTON          logical button 1 [Z]: move faster while held
                          (also --button1)
  --halo=BUTTON           logical button 2 [X]: brighter halo while held
                          (also --button2)
  --button3=BUTTON        logical button 3 [C]: fast-forward on and off while watching a replay
  --pause=BUTTON          logical button 4 [V]: pause and resume a play
                          (also --button4)

BUTTON is one of the eight raw buttons, by its key or by its pad button:
  raw 1: Z  or pad:A        raw 5: A  or LB (left shoulder)
  raw 2: X  or pad:B        raw 6: S  or RB (right shoulder)
  raw 3: C  or pad:X        raw 7: D  or Back
  raw 4: V  or pad:Y        raw 8: F  or Start
A plain letter is always a key: --pause=A is the A key (raw 5), and
--pause=pad:A the pad's A button (raw 1). "key:" and "pad:" may go before any
name; case does not matter. "none" leaves the logical button unassigned.
Each raw button is a key and a pad button together: naming either assigns
both. The options below set the keyboard and the pad apart (kept in
options.txt beside the settings file, and written the same way by the
game's settings screen, O on the title):
  --key-speed=KEY, --key-halo=KEY, --key-button3=KEY, --key-pause=KEY
                          the keyboard key of logical button 1 ... 4, any
                          key by its name: Z, Q, Space, Return, LeftShift,
                          Up, KP8, F1, ... [the raw button's key]
  --pad-speed=PAD, --pad-halo=PAD, --pad-button3=PAD, --pad-pause=PAD
                          the pad button of logical button 1 ... 4: A B X Y
                          LB RB Back Start [the raw button's pad button]
  --key-up=KEY, --key-right=KEY, --key-down=KEY, --key-left=KEY
                          a key that moves like its arrow key (the arrows
                          and the pad always move) [W D S A]
"none" leaves any of them without a key or button. The page flip setting of
the file (set by earlier versions) is read and kept, but presenting does not depend
on it.

Player:
  --name=NAME             the name of new ranking entries and replays
                          [player1], kept in options.txt beside the settings
                          file: 1 to 16 characters and at most 63 bytes of
                          UTF-8, each one shown as itself (no control,
                          invisible or direction-changing characters).

  --autopause=on|off      [on] on: a play pauses, as the pause button would,
                          when its window loses the focus or is minimised;
                          only the pause button resumes it. off: it goes on.
                          Kept in options.txt.

Online ranking:
  --board=URL             send every play's replay to the board at URL,
                          https://HOST[:PORT][/PATH] (its certificate checked
                          against the system's CA store; SSL_CERT_FILE names
                          another), or http:// for a board on this machine or
                          a LAN (plays and names travel in the clear), kept in
                          options.txt beside the settings file. --board=
                          (empty) turns it off [off]: then nothing leaves this
                          machine.
  --new-key               make a new player key (sysdata/player.key), keeping
                          the old file as player.key.old. The names the old
                          key owns on boards are lost to this copy of the
                          game: only a board's operator can release them.

Title:
  --attract=on|off        on the title, after 20 s without a key, play the
                          best replay kept with the ranking as a demo (any
                          key ends it; nothing is saved) [on]. Kept in
                          options.txt beside the settings file.

Play:
  --ghost=on|off          on: during a play, your best play kept with the
                          ranking (its replay) runs beside it as a faint pale
                          spirit that catches nothing and changes nothing
                          [off]. Kept in options.txt beside the settings file.

Language and sound (kept in options.txt beside the settings file):
  --language=ja|en        [ja] the language of every text in the game; L on
                          the title switches it too.
  --music-volume=0-100    [100] the tunes' loudness, in percent
  --sound-volume=0-100    [100] the effects' loudness, in percent
                          M in the game mutes and unmutes both (a crossed
                          speaker shows in the corner while muted).

The game keeps its window's size, place and full screen in options.txt when
it ends and opens the same way next time; setting --windowed here decides
the next start again.

File:
  --file=PATH             read and write PATH instead of sysdata/config.hsd
  --sysdata=DIR           read and write DIR/config.hsd
  --defaults              start from the defaults instead of the file's
                          settings (other options are applied on top)
  --help, -h              this text
  --version               the version

Folders missing on the way to the file (on a fresh install, the per-user data
folder) are made, readable by the player alone.

Exit status: 0 done; 1 the file could not be written; 2 bad option, nothing
changed.
)";
}
