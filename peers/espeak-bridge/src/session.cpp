// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge.h"
#include "standin.h"

namespace bridge {
namespace {

// Turns one command line from a client into its whole reply. answer takes the first word as the
// command and either changes the Session or calls speak, which has the pool make the samples and
// wraps them as a WAV. The engine, volume, rate and output chosen by earlier lines stay in the
// Session for later speakMe lines. The WAV goes back inside the reply or into a file, and an empty
// reply means the client has gone.
const std::string kOk = "200 OK\n";

// The whole text must be one number in range; otherwise *value keeps what it had, so a refused
// setVol leaves the old volume. The plus is dropped first because from_chars does not accept one.
bool parse_int(std::string_view text, int low, int high, int *value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v < low || v > high) return false;
  *value = v;
  return true;
}

std::string_view trimmed(std::string_view s) {
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// A plain name inside the output directory, never a way out of it.
bool safe_file_name(std::string_view name) {
  // Refusing a leading dot also keeps clients' names apart from write_file's temporary ones, which
  // start with a dot.
  return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name.front() != '.';
}

// Written under a temporary name of this session's own and renamed, so a
// reader never sees half a file, nor sessions at the same time each other's.
bool write_file(const std::string &dir, const std::string &name, const std::string &bytes) {
  std::string final_path = dir + "/" + name;
  std::string temp_path = dir + "/." + name + ".XXXXXX";
  // mkostemp puts the real name into temp_path itself, which rename and unlink then use.
  int fd = mkostemp(temp_path.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp makes the file for its owner alone; this lets other users read it.
  fchmod(fd, 0644);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A failed close can report a lost write, so it counts as much as a short one.
  bool ok = close(fd) == 0 && done == bytes.size();
  if (ok) ok = std::rename(temp_path.c_str(), final_path.c_str()) == 0;
  if (!ok) unlink(temp_path.c_str());
  return ok;
}

std::string engine_list(const Service &service) {
  std::string out;
  for (const Engine &e : service.engines)
    out += "297:SAPI5:" + std::to_string(e.number) + ":" + e.name + ":" + e.gender + ":" + e.language + ":" +
           e.vendor + "\n";
  return out + kOk;
}

std::string speak(const Service &service, const Session &session, std::string_view text) {
  if (!session.pipe && session.out_file.empty()) return "502 Brak polecenia outFile\n";
  if (trimmed(text).empty()) return "501 Pusty tekst\n";
  // Without a setEngine the first engine speaks, so the list must not be empty.
  const Engine &engine = session.engine != nullptr ? *session.engine : service.engines.front();
  std::vector<int16_t> samples;
  Synthesis made =
      service.pool->synthesize(session.client, engine, session.volume, session.rate, standin::speakable(text), &samples);
  if (made == Synthesis::client_gone) return {};  // nobody to answer
  if (made != Synthesis::made) return "503 Blad syntezy\n";
  std::string wav = make_wav(samples, service.sample_rate);
  // The size counts only the WAV after the line feed: 1000 samples give 44 + 2000, so
  // "200:wav:2044".
  if (session.pipe) return "200:wav:" + std::to_string(wav.size()) + "\n" + wav;
  if (!write_file(service.dir, session.out_file, wav)) return "504 Nie mozna zapisac pliku\n";
  return "201 " + session.out_file + "\n";
}

}  // namespace

std::string answer(const Service &service, Session &session, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  size_t space = line.find(' ');
  std::string_view command = line.substr(0, space);
  std::string_view arg = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);

  if (command == "getEngine") return engine_list(service);
  if (command == "speakMe") return speak(service, session, arg);
  // speakMe has already had its text untrimmed; the other commands ignore blanks around their
  // argument.
  arg = trimmed(arg);
  if (command == "setEngine") {
    int number = 0;
    if (parse_int(arg, INT32_MIN, INT32_MAX, &number))
      for (const Engine &e : service.engines)
        if (e.number == number) {
          // The session points into the service's list, so that engine must stay in place while
          // the session lasts.
          session.engine = &e;
          return kOk;
        }
    return "501 Nieznany silnik\n";
  }
  if (command == "outFile") {
    if (arg == "pipe") {
      session.pipe = true;
      session.out_file.clear();
      return kOk;
    }
    if (!safe_file_name(arg)) return "501 Bledna nazwa pliku\n";
    session.pipe = false;
    session.out_file = std::string(arg);
    return kOk;
  }
  if (command == "setVol") return parse_int(arg, 0, 100, &session.volume) ? kOk : "501 Bledna glosnosc\n";
  if (command == "setRate") return parse_int(arg, -10, 10, &session.rate) ? kOk : "501 Bledne tempo\n";
  return "500 Nieznane polecenie\n";
}

}  // namespace bridge
