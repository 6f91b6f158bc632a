#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/catalogue.h"
#include "models/listing.h"
#include "models/model_checks.h"
#include "models/model_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace versari::models;

// A fresh data folder per test.
class ModelFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("versari-models-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        folders_.app_data_dir = [this] { return root_ / "data"; };
        folders_.resource = [this](const fs::path& relative) -> std::optional<fs::path> {
            return root_ / "resources" / relative;
        };
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path models() const { return root_ / "data" / "models"; }
    fs::path put(const fs::path& path, std::size_t size) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }
    std::string error_of(const ModelRequest& request) const {
        try {
            return "answered " + resolve_model_path(folders_, request).string();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }

    fs::path root_;
    AppFolders folders_;
};

TEST(ModelCatalogue, FileNameRule) {
    const std::string refused[] = {".bin",     ".x.bin",         "a/b.bin", "c:x.bin",
                                   "a\\b.bin", "x.BIN",          "bin",     std::string("a\0.bin", 6),
                                   "",         "ggml-x.bin.part"};
    for (const std::string& name : refused) {
        try {
            validate_model_file_name(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const std::runtime_error& e) {
            const std::string shown = name.find('\0') == std::string::npos ? name : "a\\0.bin";
            EXPECT_EQ(std::string(e.what()), "'" + shown + "' is not a model file name");
        }
    }
    for (const std::string name : {"ggml-anything.bin", "x.bin", "ggml-tiny.en.bin"}) {
        EXPECT_EQ(validate_model_file_name(name), name);
    }
}

TEST(ModelCatalogue, ExactNamesAndSizes) {
    EXPECT_EQ(find_known_model("ggml-base.en.bin").size_bytes, 147'964'211U);
    for (const std::string name : {"GGML-BASE.EN.BIN", " ggml-base.en.bin", ""}) {
        try {
            find_known_model(name);
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "'" + name + "' is not a model this app can download");
        }
    }
    EXPECT_FALSE(is_complete_model_file("ggml-base.en.bin", 147'964'210));
    EXPECT_TRUE(is_complete_model_file("ggml-base.en.bin", 147'964'211));
    EXPECT_FALSE(is_complete_model_file("ggml-base.en.bin", 147'964'212));
    EXPECT_FALSE(is_complete_model_file("ggml-mine.bin", 0));
    EXPECT_TRUE(is_complete_model_file("ggml-mine.bin", 1));
    EXPECT_EQ(partial_file_path("/m/ggml-small.en.bin"), "/m/ggml-small.en.bin.part");
    EXPECT_EQ(model_download_url(KNOWN_MODELS[0]),
              "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/"
              "ggml-tiny.en.bin");
}

TEST_F(ModelFolder, ResolvesTheSizeOrItsTwin) {
    put(models() / "ggml-small.en.bin", 10);
    EXPECT_EQ(resolve_model_path(folders_, {}), models() / "ggml-small.en.bin");
    put(models() / "ggml-base.bin", 10);
    EXPECT_EQ(resolve_model_path(folders_, {std::nullopt, "base.en"}), models() / "ggml-base.bin");
    put(models() / "ggml-base.en.bin", 10);
    EXPECT_EQ(resolve_model_path(folders_, {std::nullopt, "base.en"}), models() / "ggml-base.en.bin");
}

TEST_F(ModelFolder, MissingModelTexts) {
    // No folder yet: the text names it and nothing is created.
    EXPECT_EQ(error_of({std::nullopt, "tiny"}),
              "No whisper models found in " + models().string() +
                  ". Please download a model via Settings → Recording & Audio.");
    EXPECT_FALSE(fs::exists(models()));

    put(models() / "ggml-base.en.bin", 10);
    put(models() / "ggml-silero-v5.1.2.bin", 10);
    put(models() / "notes.txt", 10);
    const std::string text = error_of({std::nullopt, "tiny"});
    const std::string prefix = "Model file not found: " + (models() / "ggml-tiny.bin").string() +
                               " (also tried " + (models() / "ggml-tiny.en.bin").string() +
                               "). Available models: ";
    const std::string suffix = ". Please download the correct model via Settings → Recording & Audio.";
    EXPECT_TRUE(text == prefix + "ggml-base.en.bin, ggml-silero-v5.1.2.bin" + suffix ||
                text == prefix + "ggml-silero-v5.1.2.bin, ggml-base.en.bin" + suffix)
        << text;
}

TEST_F(ModelFolder, SizesThatFormNoPlainNameTouchNothing) {
    for (const std::string& size : std::vector<std::string>{"../x", "a/b", std::string("x\0", 2), "c:x"}) {
        const std::string formed = size == std::string("x\0", 2) ? "ggml-x\\0.bin" : "ggml-" + size + ".bin";
        EXPECT_EQ(error_of({std::nullopt, size}), "'" + formed + "' is not a model file name");
    }
    EXPECT_FALSE(fs::exists(models()));
}

TEST_F(ModelFolder, GivenModelPathMustBeAModelFileInTheFolder) {
    const fs::path inside = put(models() / "ggml-mine.bin", 10);
    const fs::path outside = put(root_ / "elsewhere" / "ggml-mine.bin", 10);
    fs::create_directories(models() / "ggml-folder.bin");
    fs::create_symlink(outside, models() / "ggml-link.bin");
    put(models() / "sub" / "ggml-deep.bin", 10);

    EXPECT_EQ(resolve_model_path(folders_, {inside.string(), "tiny"}), inside);
    EXPECT_EQ(error_of({(models() / "nope.bin").string(), std::nullopt}),
              "Provided model path does not exist: " + (models() / "nope.bin").string());
    // Outside the model folder a path gets one text whether or not anything is there.
    for (const fs::path& refused :
         {outside, models() / "ggml-folder.bin", models() / "ggml-link.bin",
          models() / "sub" / "ggml-deep.bin", models() / ".." / ".." / "elsewhere" / "ggml-mine.bin",
          fs::path("/etc/passwd"), root_ / "nope.bin", fs::path("/etc/no-such-file"),
          models() / "sub" / "nope.bin"}) {
        EXPECT_EQ(error_of({refused.string(), std::nullopt}),
                  "Provided model path is not a model file: " + refused.string());
    }
}

TEST_F(ModelFolder, SileroModelFallsThroughToResources) {
    EXPECT_EQ(resolve_silero_model_path(folders_, std::nullopt), std::nullopt);
    const fs::path resource = put(root_ / "resources" / "models" / "ggml-silero-v5.1.2.bin", 10);
    EXPECT_EQ(resolve_silero_model_path(folders_, (root_ / "missing.bin").string()), resource);
    const fs::path in_folder = put(models() / "ggml-silero-v5.1.2.bin", 10);
    EXPECT_EQ(resolve_silero_model_path(folders_, (root_ / "missing.bin").string()), in_folder);
    EXPECT_EQ(resolve_silero_model_path(folders_, resource.string()), resource);

    AppFolders broken;
    broken.app_data_dir = []() -> fs::path { throw std::runtime_error("unknown path"); };
    EXPECT_EQ(resolve_silero_model_path(broken, std::nullopt), std::nullopt);
}

// The variable wins; else the build's folder beside the program, else an install's share folder, else the
// configured one; a plain file of either name is no folder.
TEST_F(ModelFolder, ResourceFolderIsFoundFromTheProgramsPlace) {
    const fs::path build = root_ / "build";
    const fs::path prefix = root_ / "prefix";
    fs::create_directories(build / "resources");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "versari");
    put(root_ / "plain" / "bin" / "resources", 1);
    const fs::path configured = "/configured/share/versari";
    const struct {
        const char* variable;
        fs::path executable;
        std::optional<fs::path> expected;
    } cases[] = {
        {"/given", build / "versari", fs::path("/given")},
        {"", build / "versari", build / "resources"},
        {nullptr, build / "versari", build / "resources"},
        {nullptr, prefix / "bin" / "versari", prefix / "share" / "versari"},
        {nullptr, root_ / "plain" / "bin" / "versari", configured},
        {nullptr, fs::path(), configured},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resource_dir_for(c.variable, c.executable, configured), c.expected) << c.executable;
    }
    EXPECT_EQ(resource_dir_for(nullptr, fs::path(), std::nullopt), std::nullopt);
}

// A program of the build, this test among them, finds the shipped voice-activity model with no variable set.
TEST(ResourceFolder, TheBuildPutsTheShippedSileroModelBesideItsPrograms) {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error) << error.message();
    const std::optional<fs::path> dir = resource_dir_for(nullptr, executable, std::nullopt);
    ASSERT_TRUE(dir.has_value()) << "no resources folder beside " << executable;
    EXPECT_TRUE(fs::is_regular_file(*dir / "models" / SILERO_MODEL_FILE)) << *dir;
}

// A given Silero path counts only as a regular file directly in the model folder or the resources' model
// folder; anything else is passed over like a missing file, and the next candidate answers.
TEST_F(ModelFolder, GivenSileroPathMustLieInAModelFolder) {
    const fs::path resource = put(root_ / "resources" / "models" / "ggml-silero-v5.1.2.bin", 10);
    const fs::path own = put(models() / "ggml-silero-mine.bin", 10);
    const fs::path outside = put(root_ / "elsewhere" / "ggml-silero-v5.1.2.bin", 10);
    put(root_ / "resources" / "other.bin", 10);
    put(models() / "sub" / "ggml-silero-deep.bin", 10);
    fs::create_directories(models() / "ggml-silero-folder.bin");
    fs::create_symlink(outside, models() / "ggml-silero-link.bin");
    fs::create_symlink(own, models() / "ggml-silero-alias.bin");

    struct Row {
        fs::path given;
        fs::path answered;
    };
    const Row rows[] = {
        {own, own},
        {resource, resource},
        {models() / "ggml-silero-alias.bin", models() / "ggml-silero-alias.bin"},  // a link that stays inside
        {outside, resource},
        {fs::path("/etc/passwd"), resource},
        {root_ / "resources" / "other.bin", resource},
        {models() / "sub" / "ggml-silero-deep.bin", resource},
        {models() / "ggml-silero-folder.bin", resource},
        {models() / "ggml-silero-link.bin", resource},
        {models() / ".." / ".." / "elsewhere" / "ggml-silero-v5.1.2.bin", resource},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(resolve_silero_model_path(folders_, row.given.string()), row.answered) << row.given;
    }

    // The fall-backs are held to the same rule: a link out of the folder under the model's own name is
    // passed over too, and without a resource nothing is left.
    fs::create_symlink(outside, models() / "ggml-silero-v5.1.2.bin");
    EXPECT_EQ(resolve_silero_model_path(folders_, outside.string()), resource);
    fs::remove(resource);
    EXPECT_EQ(resolve_silero_model_path(folders_, outside.string()), std::nullopt);
}

// Found by size, a model file obeys the rule of a given path: a link leading out of the folder or a folder of
// the name is no model file, and the twin or the missing-model text answers instead.
TEST_F(ModelFolder, ModelSizeFindsOnlyFilesInTheFolder) {
    const fs::path outside = put(root_ / "elsewhere" / "ggml-tiny.bin", 10);
    fs::create_directories(models());
    fs::create_symlink(outside, models() / "ggml-tiny.bin");
    EXPECT_EQ(error_of({std::nullopt, "tiny"}),
              "Model file not found: " + (models() / "ggml-tiny.bin").string() + " (also tried " +
                  (models() / "ggml-tiny.en.bin").string() +
                  "). Available models: ggml-tiny.bin. Please download the correct model via Settings → "
                  "Recording & Audio.");

    const fs::path twin = put(models() / "ggml-tiny.en.bin", 10);
    EXPECT_EQ(resolve_model_path(folders_, {std::nullopt, "tiny"}), twin);
    // The same link given as a path is refused, as before.
    EXPECT_EQ(error_of({(models() / "ggml-tiny.bin").string(), std::nullopt}),
              "Provided model path is not a model file: " + (models() / "ggml-tiny.bin").string());

    fs::create_directories(models() / "ggml-base.bin");
    fs::create_symlink(twin, models() / "ggml-base.en.bin");  // a link inside the folder is a model file
    EXPECT_EQ(resolve_model_path(folders_, {std::nullopt, "base"}), models() / "ggml-base.en.bin");
}

TEST_F(ModelFolder, ModelsDirIsCreatedOrExplained) {
    EXPECT_EQ(models_dir(folders_), models());
    EXPECT_TRUE(fs::is_directory(models()));

    AppFolders unknown;
    unknown.app_data_dir = []() -> fs::path { throw std::runtime_error("unknown path"); };
    EXPECT_THROW(
        {
            try {
                models_dir(unknown);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Could not resolve app data dir: unknown path");
                throw;
            }
        },
        std::runtime_error);

    put(root_ / "file", 1);
    AppFolders blocked;
    blocked.app_data_dir = [this] { return root_ / "file"; };
    try {
        models_dir(blocked);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not create models dir: ", 0), 0U) << e.what();
    }
}

TEST_F(ModelFolder, ListingShowsOnlyCompleteModelFiles) {
    const fs::path dir = models_dir(folders_);
    EXPECT_TRUE(list_available_models(dir).empty());

    put(dir / "ggml-tiny.en.bin", 77'704'715);
    put(dir / "ggml-small.en.bin", 1000);     // partly present catalogue model
    put(dir / "ggml-small.en.bin.part", 50);  // download in progress
    put(dir / "ggml-medium.BIN", 10);
    put(dir / "ggml-empty.bin", 0);
    put(dir / "ggml-medium.bin", 42);
    put(dir / ".bin", 5);
    fs::create_directories(dir / "ggml-x.bin");
    put(dir / "ggml-x.bin" / "inner", 4096);
    // A link within the folder is the file it names; one leading out is not listed, whatever its size.
    fs::create_symlink(dir / "ggml-medium.bin", dir / "ggml-alias.bin");
    fs::create_symlink(put(root_ / "elsewhere" / "ggml-big.bin", 77'704'715), dir / "ggml-base.en.bin");

    auto entries = list_available_models(dir);
    std::ranges::sort(entries, {}, &ModelFileEntry::name);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].name, "ggml-alias.bin");
    EXPECT_EQ(entries[1].name, "ggml-medium.bin");
    EXPECT_EQ(entries[1].size_bytes, 42U);
    EXPECT_EQ(entries[1].path, (dir / "ggml-medium.bin").string());
    EXPECT_EQ(entries[2].name, "ggml-tiny.en.bin");
    EXPECT_EQ(to_json({entries[1]}).dump(), R"([{"name":"ggml-medium.bin","size_bytes":42,"path":")" +
                                                (dir / "ggml-medium.bin").string() + "\"}]");

    // The folder's own listing of names (for the missing-model text) keeps folders, as the rule is by name.
    const auto names = list_model_files(dir);
    EXPECT_TRUE(std::ranges::find(names, "ggml-x.bin") != names.end());
    EXPECT_TRUE(std::ranges::find(names, "ggml-medium.BIN") == names.end());

    fs::remove_all(dir);
    try {
        list_available_models(dir);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read models dir: No such file or directory");
    }
}

// A catalogue file of the right size but other bytes is listed as damaged; each answer is kept while the file
// keeps its stamp (also across a restart, through the folder's record), and a changed stamp reads it again.
TEST_F(ModelFolder, ListingNamesADamagedCatalogueFileAndReadsEachFileOnce) {
    const std::array<KnownModel, 2> catalogue{{
        {"ggml-good.bin", "7b70d3ab4c7641542e1f158b458eeae7cfb7bdb815d4110cc6178bafcfdf43f8",
         7},  // "xxxxxxx"
        {"ggml-bad.bin", "7b70d3ab4c7641542e1f158b458eeae7cfb7bdb815d4110cc6178bafcfdf43f8", 7},
    }};
    const fs::path dir = models_dir(folders_);
    put(dir / "ggml-good.bin", 7);
    std::ofstream(dir / "ggml-bad.bin", std::ios::binary) << "yyyyyyy";
    put(dir / "ggml-other.bin", 3);  // not in the catalogue: nothing to check it against

    auto checks = std::make_unique<ModelChecks>();
    const auto damaged = [&](const std::string& name) {
        const ContentCheck check = [&](const fs::path& file, const KnownModel& model) {
            return checks->problem(file, model);
        };
        for (const ModelFileEntry& entry : list_available_models(dir, catalogue, check))
            if (entry.name == name) return entry.damaged.value_or("good");
        return std::string("not listed");
    };
    EXPECT_EQ(damaged("ggml-bad.bin"), "ggml-bad.bin does not match its published SHA-256");
    EXPECT_EQ(damaged("ggml-good.bin"), "good");
    EXPECT_EQ(damaged("ggml-other.bin"), "good");
    const auto json = to_json(list_available_models(
        dir, catalogue, [&](const fs::path& f, const KnownModel& m) { return checks->problem(f, m); }));
    for (const auto& record : json) {
        EXPECT_EQ(record.contains("damaged"), record["name"] == "ggml-bad.bin") << record.dump();
    }

    // Bytes changed in place with the old modification time put back: the kept answer stands, so the file was
    // not read again, here or after a restart.
    const auto rewrite_keeping_time = [&](const fs::path& file, const std::string& bytes) {
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << bytes;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    rewrite_keeping_time(dir / "ggml-good.bin", "yyyyyyy");
    EXPECT_EQ(damaged("ggml-good.bin"), "good");
    checks = std::make_unique<ModelChecks>();
    EXPECT_EQ(damaged("ggml-good.bin"), "good");
    EXPECT_TRUE(fs::is_regular_file(dir / kCheckedModelsFile));

    // A new modification time is a new file.
    fs::last_write_time(dir / "ggml-good.bin",
                        fs::last_write_time(dir / "ggml-good.bin") + std::chrono::seconds(5));
    EXPECT_EQ(damaged("ggml-good.bin"), "ggml-good.bin does not match its published SHA-256");

    // A damaged answer is not kept on disk, and a record that cannot be read only costs a read.
    std::ofstream(dir / "ggml-good.bin", std::ios::binary) << "xxxxxxx";
    for (const char* record : {"{", "[]", R"({"files":{"ggml-good.bin":{"size":"7"}}})", "\xff\xfe"}) {
        std::ofstream(dir / kCheckedModelsFile, std::ios::binary) << record;
        checks = std::make_unique<ModelChecks>();
        EXPECT_EQ(damaged("ggml-bad.bin"), "ggml-bad.bin does not match its published SHA-256") << record;
        EXPECT_EQ(damaged("ggml-good.bin"), "good") << record;
    }

    // A verified download is recorded without a read of its own.
    checks = std::make_unique<ModelChecks>();
    std::ofstream(dir / "ggml-bad.bin", std::ios::binary) << "zzzzzzz";
    checks->verified(dir / "ggml-bad.bin", catalogue[1]);
    EXPECT_EQ(damaged("ggml-bad.bin"), "good");
}

}  // namespace
