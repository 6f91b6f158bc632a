/*
 * Reads typed arguments out of a command's invocation and turns a mismatch into a CommandError
 * that names the key and the command. Each reader starts at `require` or `optional`, which share
 * `lookup`, and checks the JSON type before it converts. Readers on `require` treat an absent key
 * as an error; those on `optional` turn an absent key or null into nullopt, yet still throw on a
 * wrong type. The helpers' pointers and references point into the invocation's payload, while the
 * readers return copies that may outlive it.
 */
#include "versari/fw/args.h"

#include <sodium.h>

#include "versari/fw/error.h"

namespace versari::fw::args {
namespace {

[[noreturn]] void fail(const Invocation& inv, std::string_view key, const std::string& inner) {
    throw CommandError("invalid args `" + std::string(key) + "` for command `" + inv.command + "`: " + inner);
}

// Being [[noreturn]] lets a reader such as `read_u64` end on this call without a return statement.
// A null where a string is due gives "invalid type: null, expected a string".
[[noreturn]] void fail_type(const Invocation& inv, std::string_view key, const Json& found,
                            std::string_view expected) {
    fail(inv, key, "invalid type: " + describe_value(found) + ", expected " + std::string(expected));
}

// The value under `key`, or null when the key is absent (or the arguments are not an object).
const Json* lookup(const Invocation& inv, std::string_view key) {
    // Checked before std::get, which would throw std::bad_variant_access on a payload that holds
    // no Json. It applies to optional keys too: a bytes payload is an error for them, not nullopt.
    if (inv.has_bytes()) {
        fail(inv, key,
             "command " + inv.command + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload");
    }
    const Json& object = std::get<Json>(inv.payload);
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

// A key that is present with null passes here; the caller's type check then rejects it as null
// rather than as missing.
const Json& require(const Invocation& inv, std::string_view key) {
    const Json* value = lookup(inv, key);
    if (value == nullptr) {
        fail(inv, key, "command " + inv.command + " missing required key " + std::string(key));
    }
    return *value;
}

const Json* optional(const Invocation& inv, std::string_view key) {
    const Json* value = lookup(inv, key);
    return (value == nullptr || value->is_null()) ? nullptr : value;
}

std::vector<std::string> strings(const Invocation& inv, std::string_view key, const Json& value) {
    // A byte list may arrive already packed as binary, so its first byte stands in for the first
    // wrong element: [7, 8] reports "integer `7`", as the loop below would for a plain array.
    if (value.is_binary() && !value.get_binary().empty()) {
        fail_type(inv, key, Json(value.get_binary().front()), "a string");
    }
    if (!value.is_array()) fail_type(inv, key, value, "a sequence");
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) fail_type(inv, key, item, "a string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

// Arrays and objects are named only by kind, so their contents never enter the message; scalars
// are shown with their value.
std::string describe_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case Json::value_t::string: {
            // In JSON's quotes, as the page wrote it, but never the page's megabytes back to it.
            const auto& text = value.get_ref<const std::string&>();
            // Stops at the lead byte of the 201st character, so the cut never splits a UTF-8
            // sequence. With 250 ASCII letters `at` ends at 200 and the text gets "… (250 bytes)";
            // with exactly 200 it reaches the end and is shown whole.
            std::size_t at = 0;
            for (std::size_t chars = 0; at < text.size(); ++at) {
                if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && chars++ == 200) break;
            }
            if (at == text.size()) return "string " + value.dump();
            return "string " + Json(text.substr(0, at)).dump() + "… (" + std::to_string(text.size()) +
                   " bytes)";
        }
        case Json::value_t::array:
        case Json::value_t::binary:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::discarded:
            break;
    }
    return "unknown value";
}

std::string read_string(const Invocation& inv, std::string_view key) {
    const Json& value = require(inv, key);
    if (!value.is_string()) fail_type(inv, key, value, "a string");
    return value.get<std::string>();
}

std::optional<std::string> read_optional_string(const Invocation& inv, std::string_view key) {
    const Json* value = optional(inv, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) fail_type(inv, key, *value, "a string");
    return value->get<std::string>();
}

std::optional<bool> read_optional_bool(const Invocation& inv, std::string_view key) {
    const Json* value = optional(inv, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) fail_type(inv, key, *value, "a boolean");
    return value->get<bool>();
}

std::vector<std::string> read_strings(const Invocation& inv, std::string_view key) {
    return strings(inv, key, require(inv, key));
}

// An empty array gives an empty vector, which stays distinct from the nullopt of an absent or null
// key.
std::optional<std::vector<std::string>> read_optional_strings(const Invocation& inv, std::string_view key) {
    const Json* value = optional(inv, key);
    if (value == nullptr) return std::nullopt;
    return strings(inv, key, *value);
}

std::vector<std::uint8_t> read_bytes(const Invocation& inv, std::string_view key) {
    const Json& value = require(inv, key);
    // A long byte list comes from the message parser already as bytes.
    if (value.is_binary()) return value.get_binary();
    // Base64 is how the page sends a long clip: a third larger than the bytes, where a list of numbers is
    // four times larger and takes a parser's work per element.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Room for the longest result, cut to the decoded length afterwards: "AAE=" reserves 3
        // bytes and yields 2.
        std::vector<std::uint8_t> out(text.size() / 4 * 3);
        std::size_t length = 0;
        // With no end pointer, libsodium fails unless the whole text is consumed, and with no
        // ignore set a line break or space counts as an error. The variant is the standard
        // alphabet with padding, so URL-safe text is refused.
        if (text.size() % 4 != 0 ||
            sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0) {
            fail(inv, key, "invalid value: a string that is not Base64, expected a sequence or Base64 text");
        }
        out.resize(length);
        return out;
    }
    if (!value.is_array()) fail_type(inv, key, value, "a sequence or Base64 text");
    std::vector<std::uint8_t> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        if (item.is_number_unsigned() || item.is_number_integer()) {
            // The sign is tested before the unsigned read below, where -1 would turn into a huge
            // number and lose its meaning. A float such as 1.0 is no integer here and fails by
            // type.
            if (item.is_number_integer() && item.get<std::int64_t>() < 0) {
                fail(inv, key, "invalid value: integer `" + item.dump() + "`, expected u8");
            }
            if (item.get<std::uint64_t>() > 255) {
                fail(inv, key, "invalid value: integer `" + item.dump() + "`, expected u8");
            }
            out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
        } else {
            fail_type(inv, key, item, "u8");
        }
    }
    return out;
}

std::uint64_t read_u64(const Invocation& inv, std::string_view key) {
    const Json& value = require(inv, key);
    // Unsigned values go first because those above the int64 range would turn negative in the
    // signed branch. That branch takes non-negative signed values and rejects, say, -3 by value,
    // not by type.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        if (value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
        fail(inv, key, "invalid value: integer `" + value.dump() + "`, expected u64");
    }
    fail_type(inv, key, value, "u64");
}

// `expected` is the caller's own wording for the error text. The object's fields are not checked
// here, and the result is a deep copy.
Json read_object(const Invocation& inv, std::string_view key, std::string_view expected) {
    const Json& value = require(inv, key);
    if (!value.is_object()) fail_type(inv, key, value, expected);
    return value;
}

}  // namespace versari::fw::args
