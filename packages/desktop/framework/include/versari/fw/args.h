#pragma once

// Reading a command's arguments from its invocation. Each reader returns the value or throws CommandError
// with the text the page receives:
//
//   missing required key   "invalid args `{key}` for command `{cmd}`: command {cmd} missing required key
//   {key}" wrong JSON type        "invalid args `{key}` for command `{cmd}`: invalid type: integer `5`,
//   expected a string" raw bytes payload      "invalid args `{key}` for command `{cmd}`: command {cmd}
//   expected a value for key {key}
//                           but the IPC call used a bytes payload"
//
// Optional readers treat a missing key and JSON null alike. Keys a command does not read are ignored. Read
// the arguments in the command's order: the first failure ends the command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/ipc.h"
#include "versari/fw/json.h"

namespace versari::fw::args {

std::string read_string(const Invocation& inv, std::string_view key);
std::optional<std::string> read_optional_string(const Invocation& inv, std::string_view key);
std::vector<std::string> read_strings(const Invocation& inv, std::string_view key);
std::optional<std::vector<std::string>> read_optional_strings(const Invocation& inv, std::string_view key);
std::optional<bool> read_optional_bool(const Invocation& inv, std::string_view key);
std::vector<std::uint8_t> read_bytes(const Invocation& inv, std::string_view key);  // 0..255 each, or Base64
std::uint64_t read_u64(const Invocation& inv, std::string_view key);  // a whole number, 0 or more
// A JSON object, returned whole; its fields are the command's to read. `expected` names it in type errors.
Json read_object(const Invocation& inv, std::string_view key, std::string_view expected = "a map");

// How a JSON value is named in type errors: "integer `5`", "string \"x\"", "null", "sequence", "map"
std::string describe_value(const Json& value);

}  // namespace versari::fw::args
