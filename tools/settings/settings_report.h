// The settings in words, one "name: value" line each, as the game reads them.
#pragma once

#include <string>

#include "tools/settings/settings_file.h"

std::string describeSettings(const std::string& path, const SettingsFile& file);
