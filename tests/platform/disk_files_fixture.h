// A fresh run with drive C mapped to a scratch directory. The process's
// working directory is put back afterwards, since some tests change it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "support/test_support.h"

class ScratchDriveC : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::start_fresh_run();
    ASSERT_TRUE(pinstall::map_drive('C', scratch.path().c_str()));
  }
  void TearDown() override {
    pinstall::close_all_streams();
    std::filesystem::current_path(saved_directory);
  }
  // The host path of a name below the scratch directory, as the drive map
  // spells its root.
  std::string host(const std::string& name = "") const {
    std::string root = std::filesystem::canonical(scratch.path()).string();
    return name.empty() ? root : root + "/" + name;
  }
  // What a DOS path resolves to below the drive's root ("" for the root
  // itself), or "<fails>".
  std::string resolved(const char* path) const {
    char host_path[pinstall::HOST_PATH_SIZE];
    if (!pinstall::resolve_path(path, host_path, sizeof host_path)) return "<fails>";
    std::string text = host_path;
    std::string root = host();
    return text.rfind(root, 0) == 0 ? text.substr(root.size()) : "outside: " + text;
  }

  std::filesystem::path saved_directory = std::filesystem::current_path();
  test_support::ScratchDirectory scratch;
};
