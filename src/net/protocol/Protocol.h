#pragma once
// The wire protocol between the game's score client and the score service:
// constants, the form encoding, the request hash and the answer framing.
// Shared by the game and by gyrotube-scores, so it depends on nothing but the
// standard library and OpenSSL's digest.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace protocol {

inline constexpr std::string_view kPath = "/Vexta.php";
// Where a device that has an account's code asks for the name kept for its
// id: a path of its own, so that the two requests above keep their wire.
inline constexpr std::string_view kLookupPath = "/account";
inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view kStartMarker = "-=(0.0)=-";
inline constexpr std::string_view kEndMarker = "<!-- cba";
// "Błąd" in UTF-8; anywhere in a payload it makes the payload an error answer.
inline constexpr std::string_view kErrorMarker =
    "B\xC5\x82\xC4\x85"
    "d";

// The "action" field: which request a post is. The lookup goes to
// kLookupPath, the other two to kPath.
enum class Action : int { Account = 0, List = 1, Lookup = 2 };

// Difficulty names on the wire, indexed by the game's difficulty number.
inline constexpr std::array<std::string_view, 3> kDifficulties = {"easy", "medium", "hard"};
std::optional<int> DifficultyFromName(std::string_view name);

// An ordered list of field name and value pairs.
using Form = std::vector<std::pair<std::string, std::string>>;

// One field name or value: letters, digits and ()*-._~ as they are, every
// other UTF-8 byte (space included) as "%" and two lowercase hex digits.
std::string EncodeComponent(std::string_view text);
// name=value pairs joined by "&", in the form's order.
std::string EncodeForm(const Form& form);
// Reverses EncodeForm; also takes uppercase hex and "+" for a space, as any
// form encoder may send them. nullopt for a broken escape or a pair without "=".
std::optional<Form> DecodeForm(std::string_view body);

// The "hash" field: MD5 of the request code's decimal digit followed by the
// shared secret, as 32 lowercase hex digits. Depends on the code alone.
std::string RequestHash(Action action, std::string_view secret);
std::string Md5Hex(std::string_view bytes);
// The same digest without OpenSSL (what Md5Hex is in the browser build).
std::string Md5HexPortable(std::string_view bytes);

// The whole answer body around a payload.
std::string Frame(std::string_view payload);
// The payload the game cuts out of an answer: after the first start marker,
// up to the first end marker behind it. No start marker gives the error
// marker, and so does a start marker with no end marker behind it (a
// truncated answer).
std::string Unwrap(std::string_view answer);
bool IsError(std::string_view payload);

}  // namespace protocol
