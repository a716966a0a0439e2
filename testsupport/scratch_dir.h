// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A private working directory and HOME for tests that read "orvanta.cfg":
// the real home directory is never touched, and both are restored afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvanta-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    cwd_ = root_ / "cwd";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(cwd_);
    old_cwd_ = std::filesystem::current_path();
    if (const char *h = std::getenv("HOME")) old_home_ = h;
    setenv("HOME", home_.c_str(), 1);
    std::filesystem::current_path(cwd_);
  }

  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    if (old_home_) setenv("HOME", old_home_->c_str(), 1);
    else unsetenv("HOME");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  static void write_file(const std::filesystem::path &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }

  // orvanta.cfg in the working directory.
  void write_conf(const std::string &content) const { write_file(cwd_ / "orvanta.cfg", content); }

  std::filesystem::path root_, home_, cwd_;

 private:
  std::filesystem::path old_cwd_;
  std::optional<std::string> old_home_;
};
