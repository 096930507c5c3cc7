#include "Window.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with EFBIG, which the preferences
  // store reports and survives; the signal's default would end the game.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  window::Options options;
  std::string error;
  if (!window::ParseOptions(args, options, error)) {
    std::cerr << "gyrotube: " << error << "\n";
    return 2;
  }
  if (options.game.help) {
    std::cout << window::Usage();
    return 0;
  }
  return window::Run(options, std::cout, std::cerr);
}
