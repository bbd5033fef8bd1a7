// The record play shipped with the game (data/kiroku.nrp), as the solver's
// tests read it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/replay_file.h"

inline std::vector<uint8_t> shippedRecordBytes() {
  std::ifstream in(NEROKA_RECORD_FILE, std::ios::binary);
  return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
}

inline replay::Record shippedRecord() {
  replay::Record rec;
  std::string error;
  EXPECT_TRUE(replay::readReplay(shippedRecordBytes(), rec, error)) << error;
  return rec;
}
