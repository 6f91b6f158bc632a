#include "versari/fw/args.h"

#include <gtest/gtest.h>

#include "versari/fw/error.h"

namespace fw = versari::fw;

namespace {

fw::Invocation invocation(fw::Json args) {
    fw::Invocation inv;
    inv.command = "save_audio_temp";
    inv.payload = std::move(args);
    return inv;
}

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
    for (const auto& c : std::vector<Case>{{fw::Json(5), "integer `5`"},
                                           {fw::Json(-3), "integer `-3`"},
                                           {fw::Json(1.5), "floating point `1.5`"},
                                           {fw::Json(true), "boolean `true`"},
                                           {fw::Json(nullptr), "null"},
                                           {fw::Json("a\"b"), "string \"a\\\"b\""},
                                           {fw::Json::array(), "sequence"},
                                           {fw::Json::object(), "map"}}) {
        EXPECT_EQ(fw::args::describe_value(c.value), c.text);
    }
}

TEST(Args, ByteArrays) {
    const std::string outer = "invalid args `audioBytes` for command `save_audio_temp`: ";
    struct Case {
        fw::Json args;
        std::string error;  // empty: accepted
    };
    for (const auto& c : std::vector<Case>{
             {{{"audioBytes", {0, 127, 255}}}, ""},
             {{{"audioBytes", fw::Json::array()}}, ""},
             {{{"audioBytes", {1, 256}}}, outer + "invalid value: integer `256`, expected u8"},
             {{{"audioBytes", {-1}}}, outer + "invalid value: integer `-1`, expected u8"},
             {{{"audioBytes", {1.5}}}, outer + "invalid type: floating point `1.5`, expected u8"},
             {{{"audioBytes", {"7"}}}, outer + "invalid type: string \"7\", expected u8"},
             {{{"audioBytes", "abc"}}, outer + "invalid type: string \"abc\", expected a sequence"},
             {{{"audioBytes", nullptr}}, outer + "invalid type: null, expected a sequence"},
             {fw::Json::object(), outer + "command save_audio_temp missing required key audioBytes"},
         }) {
        auto inv = invocation(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(fw::args::read_bytes(inv, "audioBytes").size(), c.args["audioBytes"].size());
        } else {
            EXPECT_EQ(error_of([&] { fw::args::read_bytes(inv, "audioBytes"); }), c.error) << c.args.dump();
        }
    }
}

TEST(Args, ObjectReaderOnlyChecksForAnObject) {
    auto inv = invocation({{"config", {{"modelSize", 3}, {"unknown", true}}}});
    EXPECT_EQ(fw::args::read_object(inv, "config", "struct WhisperConfigDto")["modelSize"], 3);
    auto wrong = invocation({{"config", "tiny"}});
    EXPECT_EQ(
        error_of([&] { fw::args::read_object(wrong, "config", "struct WhisperConfigDto"); }),
        "invalid args `config` for command `save_audio_temp`: invalid type: string \"tiny\", expected struct "
        "WhisperConfigDto");
}
