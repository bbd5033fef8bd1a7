// What neroka-settings --help prints.
#pragma once

const char* settingsHelpText();
