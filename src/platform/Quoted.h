#pragma once
#include <string>
#include <string_view>

namespace platform {

// Outside text as a one-line message shows it: in double quotes, with a line
// break written \n and every other control character \xNN, so that a message
// stays one line whatever it quotes.
std::string Quoted(std::string_view text);
// The same without the quotes.
std::string Escaped(std::string_view text);

}  // namespace platform
