/*
 * Calls the framework's JSON parser and turns a standard exception from it into a failed Result
 * with the exception's text.
 */
#include "transcription/json_reader.h"

#include <exception>

#include "versari/fw/json.h"

namespace versari::transcription {

Result<nlohmann::ordered_json> parse_json_keeping_duplicates(std::string_view text) {
    try {
        return fw::parse_json_keeping_duplicates(text);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

}  // namespace versari::transcription
