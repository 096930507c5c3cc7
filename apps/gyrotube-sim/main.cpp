#include "Sim.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with EFBIG, which the preferences
  // store reports and survives; the signal's default would end the game.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  sim::Options options;
  std::string error;
  if (!sim::ParseOptions(args, options, error)) {
    std::cerr << "gyrotube-sim: " << error << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << sim::Usage();
    return 0;
  }
  return sim::Run(options, std::cerr);
}
