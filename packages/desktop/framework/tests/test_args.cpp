/*
 * Checks how arguments sent by a page are read from JSON and how the errors are worded when they
 * don't fit. Most tests build an Invocation by hand and call the reader directly, with no host
 * involved, then compare the whole text of the CommandError it throws. The last test starts one
 * step earlier, from raw message text, so that the compact storage of long byte lists is checked
 * together with the reader that consumes it.
 */
#include "versari/fw/args.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "versari/fw/command_message.h"
#include "versari/fw/error.h"
#include "versari/fw/json.h"

namespace fw = versari::fw;

namespace {

// The command name is fixed because the expected error texts quote it. Resolver and caller stay at
// their defaults, since the readers are called without a host.
fw::Invocation invocation(fw::Json args) {
    fw::Invocation inv;
    inv.command = "save_audio_temp";
    inv.payload = std::move(args);
    return inv;
}

// Only a CommandError is turned into text; another exception type escapes and fails the test.
// Input that is wrongly accepted shows up as a mismatch against "<no error>".
std::string error_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const fw::CommandError& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(Args, ValuesAreNamedLikeTheJsonReaderNamesThem) {
    struct Case {
        fw::Json value;
        std::string text;
    };
    // The two long strings sit on either side of the limit: 200 bytes are printed whole, while 201
    // + 10,000,000 = 10,000,201 bytes keep their first 200 and state the full size after the
    // closing quote.
    for (const auto& c :
         std::vector<Case>{{fw::Json(5), "integer `5`"},
                           {fw::Json(-3), "integer `-3`"},
                           {fw::Json(1.5), "floating point `1.5`"},
                           {fw::Json(true), "boolean `true`"},
                           {fw::Json(nullptr), "null"},
                           {fw::Json("a\"b"), "string \"a\\\"b\""},
                           {fw::Json::array(), "sequence"},
                           {fw::Json::object(), "map"},
                           // The page's megabytes never come back to it.
                           {fw::Json(std::string(201, 'x') + std::string(10'000'000, 'y')),
                            "string \"" + std::string(200, 'x') + "\"… (10000201 bytes)"},
                           {fw::Json(std::string(200, 'x')), "string \"" + std::string(200, 'x') + "\""}}) {
        EXPECT_EQ(fw::args::describe_value(c.value), c.text);
    }
}

TEST(Args, APageValueInAnErrorTextIsNeverCutShortAndNeverLong) {
    // The explicit length 3 keeps the NUL inside the first value, as the plain constructor would
    // stop at it. In the last case byte 200 is the first half of a two-byte character, so the kept
    // text runs on to 201 bytes, and the size stated is that of the whole value, 199 + 4 = 203.
    const struct {
        std::string value;
        std::string text;
    } cases[] = {
        {std::string("a\0b", 3), "a\\0b"},
        {"two\nlines\tand\x1b", "two\\nlines\\tand\\u001b"},
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::string(200, 'x') + "y", std::string(200, 'x') + "… (201 bytes)"},
        // A character is never cut in two.
        {std::string(199, 'x') + "\xC3\xA9\xC3\xA9", std::string(199, 'x') + "\xC3\xA9… (203 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::page_value(c.value), c.text) << c.value.size();
}

TEST(Args, ByteArrays) {
    const std::string outer = "invalid args `audioBytes` for command `save_audio_temp`: ";
    struct Case {
        fw::Json args;
        std::string error;  // empty: accepted
        std::vector<std::uint8_t> bytes = {};
    };
    const std::string not_base64 =
        outer + "invalid value: a string that is not Base64, expected a sequence or Base64 text";
    // Base64 here is strict: "AH//" gives the bits of 0, 127, 255 and "AH8=" those of 0, 127, but
    // missing padding, the URL alphabet, a space or padding in the middle is refused. In a list, a
    // whole number outside 0 to 255 is an "invalid value", while an item of another kind is an
    // "invalid type".
    for (const auto& c : std::vector<Case>{
             {{{"audioBytes", {0, 127, 255}}}, "", {0, 127, 255}},
             {{{"audioBytes", fw::Json::array()}}, ""},
             {{{"audioBytes", "AH//"}}, "", {0, 127, 255}},
             {{{"audioBytes", "AH8="}}, "", {0, 127}},
             {{{"audioBytes", ""}}, ""},
             {{{"audioBytes", "abc"}}, not_base64},
             {{{"audioBytes", "AH8"}}, not_base64},
             {{{"audioBytes", "AH-_"}}, not_base64},
             {{{"audioBytes", "AH 8"}}, not_base64},
             {{{"audioBytes", "AH8=AH8="}}, not_base64},
             {{{"audioBytes", {1, 256}}}, outer + "invalid value: integer `256`, expected u8"},
             {{{"audioBytes", {-1}}}, outer + "invalid value: integer `-1`, expected u8"},
             {{{"audioBytes", {1.5}}}, outer + "invalid type: floating point `1.5`, expected u8"},
             {{{"audioBytes", {"7"}}}, outer + "invalid type: string \"7\", expected u8"},
             {{{"audioBytes", nullptr}}, outer + "invalid type: null, expected a sequence or Base64 text"},
             {{{"audioBytes", 7}}, outer + "invalid type: integer `7`, expected a sequence or Base64 text"},
             {fw::Json::object(), outer + "command save_audio_temp missing required key audioBytes"},
         }) {
        auto inv = invocation(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(fw::args::read_bytes(inv, "audioBytes"), c.bytes) << c.args.dump();
        } else {
            EXPECT_EQ(error_of([&] { fw::args::read_bytes(inv, "audioBytes"); }), c.error) << c.args.dump();
        }
    }
}

TEST(Args, ObjectReaderOnlyChecksForAnObject) {
    auto inv = invocation({{"config", {{"modelSize", 3}, {"unknown", true}}}});
    // The unknown key does not disturb the reader, and the fields are left for the caller to
    // check. The last argument only supplies the words after "expected" in the error.
    EXPECT_EQ(fw::args::read_object(inv, "config", "struct WhisperConfigDto")["modelSize"], 3);
    auto wrong = invocation({{"config", "tiny"}});
    EXPECT_EQ(
        error_of([&] { fw::args::read_object(wrong, "config", "struct WhisperConfigDto"); }),
        "invalid args `config` for command `save_audio_temp`: invalid type: string \"tiny\", expected struct "
        "WhisperConfigDto");
}

// A page's message as the window reads it: a long list of bytes is kept as bytes, and any other list as it
// was, so the readers' answers do not change with the list's length.
TEST(Args, LongByteListsInAMessageAreReadAsTheShortOnes) {
    // Gives n + 1 items: n values counting 0 to 255 over and over, then `at_end`. That last item
    // must not be empty, or the text would end in a comma and not be valid JSON.
    const auto list = [](std::size_t n, const std::string& at_end) {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) text += std::to_string(i % 256) + ",";
        return text + at_end + "]";
    };
    const std::size_t n = fw::kCompactBytesFrom;
    struct Case {
        std::string array;
        // Whether the parser should have kept the list as bytes; for the accepted rows it also
        // tells which length to expect.
        bool binary;
        std::string error;  // empty: n + 1 bytes read, in order
    };
    const std::string outer = "invalid args `audioBytes` for command `save_audio_temp`: ";
    // With n as the threshold, list(n, "7") has n + 1 items and becomes binary, while list(n - 2,
    // "7") has n - 1 and stays a plain array. The other rows are long enough but end in an item
    // that is no byte, so the whole list must stay plain for the reader to name that item.
    for (const Case& c : std::vector<Case>{
             {list(n, "7"), true, ""},
             {list(n - 2, "7"), false, ""},
             {list(n, "256"), false, outer + "invalid value: integer `256`, expected u8"},
             {list(n, "-1"), false, outer + "invalid value: integer `-1`, expected u8"},
             {list(n, "1.5"), false, outer + "invalid type: floating point `1.5`, expected u8"},
             {list(n, "[1]"), false, outer + "invalid type: sequence, expected u8"},
             {list(n, "{\"a\":1}"), false, outer + "invalid type: map, expected u8"},
         }) {
        // The "after" key shows that parsing picks up at the right place once the long list has
        // been taken.
        const fw::Json message = fw::parse_command_message(
            R"({"cmd":"save_audio_temp","args":{"audioBytes":)" + c.array + R"(,"after":[1,2]}})");
        const fw::Json& args = message.at("args");
        EXPECT_EQ(args.at("audioBytes").is_binary(), c.binary) << c.array.substr(c.array.size() - 10);
        EXPECT_EQ(args.at("after"), fw::Json::array({1, 2}));
        auto inv = invocation(args);
        if (c.error.empty()) {
            const std::vector<std::uint8_t> bytes = fw::args::read_bytes(inv, "audioBytes");
            // Stops the test on a wrong length, since the indexing below would read past the end.
            // Positions 255 and 256 lie on either side of the wrap of i % 256, so a lost or
            // shifted byte shows there.
            ASSERT_EQ(bytes.size(), c.binary ? n + 1 : n - 1);
            EXPECT_EQ(bytes[255], 255);
            EXPECT_EQ(bytes[256], 0);
            EXPECT_EQ(bytes.back(), 7);
        } else {
            EXPECT_EQ(error_of([&] { fw::args::read_bytes(inv, "audioBytes"); }), c.error);
        }
    }
    // Nested lists and repeated keys come out as the plain parser gives them.
    const std::string nested = R"({"a":[[1,2],[3,[4]],{"b":[5]}],"a":[]})";
    EXPECT_EQ(fw::parse_command_message(nested).dump(), fw::parse_json_keeping_duplicates(nested).dump());
}
