// orvanta-say: speaks its command line through liborvanta into SoX.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "orvanta.h"

namespace {

constexpr int kUsageError = 2;

[[noreturn]] void usage(const char *program, int status) {
  // The voice list may create the configuration file, so it comes first.
  char **voices = ORVA_voices();
  std::fprintf(stderr, "Orvanta %s\n", ORVA_version());
  std::fprintf(stderr,
               "Sposob uzycia:\n%s [-H host] [-P port] [-v voice] [-p pauses] "
               "[-t tempo (0.5..2.0)] [-o file] [slowo...]\n",
               program);
  if (voices != nullptr) {
    std::fputs("Dostepne glosy:\n", stderr);
    for (char **v = voices; *v != nullptr; ++v) std::fprintf(stderr, "  %s\n", *v);
    std::free(voices);
  }
  std::exit(status);
}

// One single-quoted shell word: every character of the name stays part of it.
std::string shell_quote(const char *text) {
  std::string word = "'";
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p == '\'')
      word += "'\\''";
    else
      word += *p;
  }
  word += '\'';
  return word;
}

std::string player_command(int frequency, const char *outfile, bool tempo_given, double tempo) {
  char head[96];
  std::snprintf(head, sizeof head, "%s -q -t raw -e signed -b 16 -c 1 -r %d -",
                outfile != nullptr ? "sox" : "play", frequency);
  std::string command = head;
  if (outfile != nullptr) {
    command += ' ';
    command += shell_quote(outfile);
  }
  if (tempo_given) {
    char effect[64];
    std::snprintf(effect, sizeof effect, " tempo -s %.2f", tempo);
    command += effect;
  }
  return command;
}

std::string join_words(int count, char **words) {
  if (count == 0) return "Test testowy";
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

// Feeds the samples to the player; a player that cannot start or that fails
// is reported, since a silent success would hide a missing or broken SoX.
int play_samples(const std::string &command, const int16_t *samples, int32_t count) {
  std::fflush(nullptr);
  FILE *player = popen(command.c_str(), "w");
  if (player == nullptr) {
    std::fprintf(stderr, "orvanta-say: nie mozna uruchomic odtwarzacza: %s\n", std::strerror(errno));
    return 1;
  }
  // A player that dies early must give an error report, not kill us. Ignored
  // only now, so the player itself does not inherit the ignored signal.
  std::signal(SIGPIPE, SIG_IGN);
  size_t want = static_cast<size_t>(count);
  size_t written = count > 0 ? std::fwrite(samples, sizeof(int16_t), want, player) : 0;
  int status = pclose(player);
  if (status == -1) {
    std::fprintf(stderr, "orvanta-say: odtwarzacz: %s\n", std::strerror(errno));
    return 1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "orvanta-say: nie znaleziono odtwarzacza (%s); zainstaluj SoX\n",
                 command.substr(0, command.find(' ')).c_str());
    return 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "orvanta-say: odtwarzacz zakonczyl sie bledem (%s)\n", command.c_str());
    return 1;
  }
  if (written != want) {
    std::fprintf(stderr, "orvanta-say: odtwarzacz nie przyjal calej mowy\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *voice = "ewa";
  const char *host = nullptr;
  const char *outfile = nullptr;
  int port = 0;
  double pauses = 1.0;
  double tempo = 0.0;
  bool tempo_given = false;

  int c;
  while ((c = getopt(argc, argv, "hv:p:P:H:t:o:")) != -1) {
    switch (c) {
      case 'h': usage(argv[0], 0);
      case 'v': voice = optarg; break;
      case 'H': host = optarg; break;
      case 'P': port = static_cast<int>(std::strtol(optarg, nullptr, 10)); break;
      case 'p': pauses = std::strtod(optarg, nullptr); break;
      case 't':
        tempo = std::strtod(optarg, nullptr);
        tempo_given = true;
        // Checked as parsed, like -h and a rejected option; written so that NaN is refused too.
        if (!(tempo >= 0.499 && tempo <= 2.001)) usage(argv[0], kUsageError);
        break;
      case 'o': outfile = optarg; break;
      default: usage(argv[0], kUsageError);
    }
  }

  std::setlocale(LC_MESSAGES, "");
  std::string text = join_words(argc - optind, argv + optind);

  char *error = nullptr;
  OrvaHandle *handle = ORVA_openNetwork(voice, host, port, &error);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s\n", error != nullptr ? error : "?");
    std::free(error);
    return 1;
  }
  int32_t leading = 0, length = 0, trailing = 0;
  int16_t *samples = ORVA_getSentence(handle, text.c_str(), &leading, &length, &trailing, pauses, &error);
  if (samples == nullptr) {
    std::fprintf(stderr, "%s\n", error != nullptr ? error : "?");
    std::free(error);
    ORVA_close(handle);
    return 1;
  }

  std::string command = player_command(handle->frequency, outfile, tempo_given, tempo);
  int status = play_samples(command, samples + leading, length);
  std::free(samples);
  ORVA_close(handle);
  return status;
}
