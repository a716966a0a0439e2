// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output module: the server's commands on standard input, replies,
// events and audio on standard output, one message spoken at a time.
#ifndef SD_ORVANTA_MODULE_H
#define SD_ORVANTA_MODULE_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "module_conf.h"
#include "orvanta.h"
#include "plan.h"
#include "settings.h"
#include "text_util.h"
#include "worker.h"

namespace orvanta::sd {

class Module {
 public:
  Module(int in, int out, std::string conf_path);
  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  // Serves until QUIT or the end of the input; the exit status.
  int run();

 private:
  using Clock = std::chrono::steady_clock;

  // A piece of output; audio that has not started to leave can be dropped.
  struct Piece {
    std::string bytes;
    bool audio = false;
  };

  struct Message {
    pid_t pid = -1;
    int fd = -1;
    RecordReader reader;
    std::deque<Record> records;
    size_t sent = 0;             // samples of the front Audio record already framed
    size_t queued_samples = 0;   // samples waiting in records
    bool worker_done = false;    // its pipe is closed
    bool pause_pending = false;
    bool waiting = false;        // nothing to send until the worker reports
    Clock::time_point since;     // when the wait began
    int rate = 0;                // of the audio so far
    std::string voice;           // the voice that speaks, once opened
  };

  // INIT's check, run by a helper process while the loop goes on.
  struct Check {
    pid_t pid = -1;
    int fd = -1;
    RecordReader reader;
    Clock::time_point since;
    std::vector<Voice> voices;
    std::string voice, error;
    bool done = false;
  };

  // Input.
  void read_input();
  void take_line(std::string text);
  void replay_deferred();
  void line(std::string text);
  void command(const std::string &cmd);
  void end_block();
  void end_data();
  // Commands.
  void init();
  void finish_init();
  void read_check();
  void list_voices();
  void speak(MessageKind kind, const std::string &data);
  void refuse(const std::string &why);
  void stop();
  void pause();
  void drop_unsent_audio();
  // Speaking.
  std::vector<std::string> voices_to_try(const std::string &chosen);
  void read_worker();
  void pump();
  void finish_message(const char *event);
  void check_worker();
  void message_failed(const std::string &why);
  void message_spoken();
  // Output.
  void reply(const std::string &text);
  void write_output();
  void flush_output(int ms);
  void log(int level, const std::string &text) const;

  int in_, out_;
  std::string conf_path_;
  std::string input_;
  bool input_closed_ = false;
  bool quit_ = false;
  bool skipping_line_ = false;  // the rest of a line too long to hold is dropped
  std::deque<std::string> deferred_;  // lines that came during INIT's check
  size_t deferred_bytes_ = 0;

  enum class Mode { Command, Block, Data } mode_ = Mode::Command;
  std::string block_;  // the command whose lines are being read
  std::string data_;
  bool data_started_ = false;
  bool data_too_long_ = false;

  std::deque<Piece> output_;
  size_t output_offset_ = 0;  // bytes of output_.front() already written
  bool output_broken_ = false;

  Settings settings_;
  ModuleConf conf_;
  std::vector<Voice> voices_;
  std::string default_voice_;
  bool initialised_ = false;
  int log_level_ = 3;

  std::optional<Check> check_;
  std::optional<Message> message_;
  // Voices that failed to open, by lowered name: not tried again until then.
  std::map<std::string, Clock::time_point> failed_open_;
  // Messages in a row that a voice did not speak, by lowered name.
  std::map<std::string, int> failures_;
};

}  // namespace orvanta::sd

#endif
