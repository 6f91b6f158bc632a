#include "versari/fw/json.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "versari/fw/command_message.h"

namespace versari::fw {
namespace {

// Builds the document like nlohmann's own DOM parser, except that an object's entries are appended to
// its underlying vector, where a repeated key stays visible. With `compact_from` above 0, an array of at
// least that many elements that are all integers 0..255 becomes binary: one byte per element instead of a
// JSON value each (a clip's bytes are millions of them).
class DuplicateKeepingSax {
  public:
    explicit DuplicateKeepingSax(std::size_t compact_from = 0) : compact_from_(compact_from) {}

    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool value) { return put(value) != nullptr; }
    bool number_integer(number_integer_t value) {
        if (value >= 0 && value <= 255 && take_byte(static_cast<std::uint8_t>(value))) return true;
        return put(value) != nullptr;
    }
    bool number_unsigned(number_unsigned_t value) {
        if (value <= 255 && take_byte(static_cast<std::uint8_t>(value))) return true;
        return put(value) != nullptr;
    }
    bool number_float(number_float_t value, const string_t& /*text*/) { return put(value) != nullptr; }
    bool string(string_t& value) { return put(std::move(value)) != nullptr; }
    bool binary(binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t /*elements*/) {
        stack_.push_back(put(Json::object()));
        return true;
    }
    bool key(string_t& value) {
        key_ = std::move(value);
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t /*elements*/) {
        stack_.push_back(put(Json::array()));
        // Only the innermost open array can still be all bytes.
        bytes_open_ = compact_from_ > 0;
        bytes_.clear();
        return true;
    }
    bool end_array() {
        if (bytes_open_) {
            if (bytes_.size() >= compact_from_) {
                *stack_.back() = Json::binary(std::move(bytes_));
                bytes_ = {};
            } else {
                spill_bytes();
            }
            bytes_open_ = false;
        }
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& error) {
        error_ = error.what();
        return false;
    }

    Json& root() { return root_; }
    const std::string& error() const { return error_; }

  private:
    // Keeps an element of the innermost array as a byte while the array holds only bytes.
    bool take_byte(std::uint8_t value) {
        if (!bytes_open_) return false;
        bytes_.push_back(value);
        return true;
    }
    // The array is not all bytes after all: what was kept becomes its first elements.
    void spill_bytes() {
        bytes_open_ = false;
        auto& array = stack_.back()->get_ref<Json::array_t&>();
        array.reserve(bytes_.size());
        for (const std::uint8_t b : bytes_) array.emplace_back(static_cast<number_unsigned_t>(b));
        bytes_.clear();
    }

    Json* put(Json value) {
        if (bytes_open_) spill_bytes();
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            auto& array = parent.get_ref<Json::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        auto& entries = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
        entries.emplace_back(std::move(key_), std::move(value));
        return &entries.back().second;
    }

    Json root_;
    // Only the innermost open container grows, so these pointers stay valid while they are on the stack.
    std::vector<Json*> stack_;
    std::string key_;
    std::string error_;
    std::size_t compact_from_;
    bool bytes_open_ = false;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

Json parse_json_keeping_duplicates(std::string_view text) {
    DuplicateKeepingSax sax;
    if (!Json::sax_parse(text, &sax)) {
        throw std::invalid_argument(sax.error());
    }
    return std::move(sax.root());
}

Json parse_command_message(std::string_view text) {
    DuplicateKeepingSax sax(kCompactBytesFrom);
    if (!Json::sax_parse(text, &sax)) {
        throw std::invalid_argument(sax.error());
    }
    return std::move(sax.root());
}

std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace versari::fw
