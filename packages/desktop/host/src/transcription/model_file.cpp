/*
 * Checks the structure of a ggml model file without loading its weights and tells whether it is a
 * Whisper model or a Silero detector. inspect_model_file reads the first numbers and hands its
 * Cursor to the walker for that kind, which reads on strictly in file order. The walker checks the
 * hyper-parameters, builds from them the set of tensors the model must have, and compares the
 * file's tensor headers with that set. The walkers report a fault by throwing, and
 * inspect_model_file turns it into a failed Result.
 */
#include "transcription/model_file.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <ggml.h>
#include <whisper.h>

namespace versari::transcription {
namespace {

constexpr std::uint32_t kGgmlMagic = 0x67676d6c;  // "lmgg" on disk
constexpr std::string_view kSileroType = "silero";
constexpr std::int32_t kMaxTensorName = 256;
constexpr std::int32_t kMaxTypeName = 256;
constexpr std::int64_t kMaxElements =
    std::numeric_limits<std::int32_t>::max();  // whisper.cpp counts in int32

// Bounds of a Whisper model's hyper-parameters: far above every published model, low enough that what
// whisper.cpp allocates from them stays a sane amount of memory.
constexpr std::int32_t kMinVocab = 51864;  // whisper.cpp's fixed special and timestamp tokens end at 51863
constexpr std::int32_t kMaxVocab = 1 << 17;
constexpr std::int32_t kMaxContext = 4096;
constexpr std::int32_t kMaxState = 4096;
constexpr std::int32_t kMaxLayers = 64;
constexpr std::int32_t kMaxMels = 512;
// A real transform of N samples has N/2 + 1 distinct frequency bins: 201 for Whisper's 400.
constexpr std::int32_t kFilterBins = 1 + WHISPER_N_FFT / 2;
// whisper.cpp allocates the weights of a file that holds none and runs on them (test models are made so);
// without weights in the file nothing else bounds that allocation.
constexpr std::uint64_t kMaxWeightlessBytes = std::uint64_t{1} << 30;

// The first fault found; its text is the description.
struct Fault {
    std::string why;
};

// Does not return, so code after a check may rely on what was checked, such as dereferencing an
// optional or an iterator.
[[noreturn]] void fault(std::string why) { throw Fault{std::move(why)}; }

// Reads the file by offset and never past its length. Skips within the stream's buffer where they are short,
// so that walking the vocabulary reads the file once; long skips (weights) seek.
class Cursor {
  public:
    // `size` must be the length of the file and the stream must stand at its beginning. The cursor
    // keeps a reference, so the stream has to outlive it.
    Cursor(std::ifstream& file, std::uint64_t size) : file_(file), size_(size) {}

    bool at_end() const { return at_ == size_; }

    std::int32_t i32(std::string_view part) {
        // Takes the four bytes in the machine's own order.
        std::int32_t value = 0;
        read(&value, sizeof value, part);
        return value;
    }

    std::string text(std::uint64_t length, std::string_view part) {
        // Checked before the string is allocated, so a wrong length in the file cannot ask for
        // more memory than the file is long.
        need(length, part);
        std::string bytes(length, '\0');
        read(bytes.data(), length, part);
        return bytes;
    }

    void skip(std::uint64_t length, std::string_view part) {
        // Tested even when no byte is read, because a seek beyond the end would not report that
        // the file is too short.
        need(length, part);
        // Once a seek is pending, the stream lags behind at_, so even a short skip may just add to
        // at_. After a skip of 100,000 bytes, ignoring 10 more would consume them at the old
        // position.
        if (!seek_pending_ && length <= kShortSkip) {
            file_.ignore(static_cast<std::streamsize>(length));
            if (static_cast<std::uint64_t>(file_.gcount()) != length) fault("the file could not be read");
        } else {
            seek_pending_ = true;
        }
        at_ += length;
    }

  private:
    static constexpr std::uint64_t kShortSkip = 1 << 16;

    void need(std::uint64_t length, std::string_view part) const {
        // Written as a subtraction because at_ never exceeds size_, whereas at_ + length could
        // wrap for a huge length.
        if (length > size_ - at_) {
            fault("the file is cut short in " + std::string(part) + " (incomplete download?)");
        }
    }

    void read(void* out, std::uint64_t length, std::string_view part) {
        need(length, part);
        // Seeks at the last moment, so several skips in a row cost one seek and a skip at the end
        // of the file costs none.
        if (seek_pending_) {
            file_.seekg(static_cast<std::streamoff>(at_));
            seek_pending_ = false;
        }
        file_.read(static_cast<char*>(out), static_cast<std::streamsize>(length));
        if (static_cast<std::uint64_t>(file_.gcount()) != length) fault("the file could not be read");
        at_ += length;
    }

    std::ifstream& file_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;
    bool seek_pending_ = false;
};

// A tensor as whisper.cpp creates it before it reads the file's copy.
struct Expected {
    ggml_type type;
    // Dimensions in ggml's order, the row length first; unused ones are 1, which lets two shapes
    // be compared as whole arrays.
    std::array<std::int64_t, 4> ne;
    std::uint64_t bytes;
};

// The tensors a model must have, by name. A walker fills it with add() from hyper-parameters it
// has already checked, and walk() then compares the file with it. Names must be distinct, since a
// repeated one would be counted in the total size but not stored.
class TensorSet {
  public:
    void add(std::string name, ggml_type type, std::initializer_list<std::int64_t> shape) {
        Expected tensor{type, {1, 1, 1, 1}, 0};
        std::size_t i = 0;
        for (const std::int64_t n : shape) tensor.ne.at(i++) = n;
        // Quantised rows are whole blocks; whisper.cpp's own size arithmetic assumes it.
        if (tensor.ne[0] % ggml_blck_size(type) != 0)
            fault("the hyper-parameters do not fit the weight type");
        // Bytes of one row times the number of rows. A row of 384 values takes 768 bytes as F16,
        // and as Q4_0, with 18 bytes per block of 32 values, 12 blocks or 216 bytes.
        tensor.bytes = ggml_row_size(type, tensor.ne[0]) * static_cast<std::uint64_t>(tensor.ne[1]) *
                       static_cast<std::uint64_t>(tensor.ne[2]) * static_cast<std::uint64_t>(tensor.ne[3]);
        total_bytes_ += tensor.bytes;
        tensors_.emplace(std::move(name), tensor);
    }

    std::size_t size() const { return tensors_.size(); }
    std::uint64_t total_bytes() const { return total_bytes_; }

    // Every tensor once, each with the shape and size whisper.cpp expects, and the file ends with the last.
    void walk(Cursor& file, bool exact_types) const {
        std::set<std::string, std::less<>> seen;
        // Reads exactly as many tensors as expected. As each must be a known name not seen before,
        // none can be missing once the loop is through. The file may hold them in any order.
        for (std::size_t i = 0; i < tensors_.size(); ++i) {
            const std::int32_t n_dims = file.i32("a tensor header");
            const std::int32_t name_length = file.i32("a tensor header");
            const std::int32_t type = file.i32("a tensor header");
            if (n_dims < 0 || n_dims > 4) fault("a tensor has " + std::to_string(n_dims) + " dimensions");
            // Bounds the name before it is read further down, after the dimensions, which come
            // first in the file.
            if (name_length < 1 || name_length > kMaxTensorName)
                fault("a tensor's name length is out of range");
            // A number inside the enum's range can still belong to a type without a size, so size
            // and block length are tested as well.
            if (type < 0 || type >= GGML_TYPE_COUNT || ggml_type_size(static_cast<ggml_type>(type)) == 0 ||
                ggml_blck_size(static_cast<ggml_type>(type)) <= 0) {
                fault("a tensor has an unknown type");
            }
            std::array<std::int64_t, 4> ne{1, 1, 1, 1};
            std::int64_t elements = 1;
            for (std::int32_t d = 0; d < n_dims; ++d) {
                ne.at(static_cast<std::size_t>(d)) = file.i32("a tensor header");
                if (ne.at(static_cast<std::size_t>(d)) < 1)
                    fault("a tensor has an empty or negative dimension");
                // Tested after every factor: the product so far and the next dimension both fit in
                // 31 bits, so the 64-bit multiplication cannot overflow. Without dimensions the
                // tensor counts as one element.
                elements *= ne.at(static_cast<std::size_t>(d));
                if (elements > kMaxElements) fault("a tensor has too many elements");
            }
            const std::string name = file.text(static_cast<std::uint64_t>(name_length), "a tensor name");
            const auto found = tensors_.find(name);
            if (found == tensors_.end()) fault("the file holds a tensor this model does not have");
            if (!seen.insert(name).second) fault("the tensor '" + name + "' appears twice");
            const Expected& expected = found->second;
            if (ne != expected.ne) fault("the tensor '" + name + "' has the wrong shape");
            const auto stored = static_cast<ggml_type>(type);
            // The stored type's unit size is combined with the expected type's block length, and
            // the result has to equal the expected size. 100 F16 values where F32 is expected give
            // 200 bytes instead of 400 and are refused. Unless exact types are asked for, another
            // type that comes out at the same size passes.
            const std::uint64_t stored_bytes = static_cast<std::uint64_t>(elements) * ggml_type_size(stored) /
                                               static_cast<std::uint64_t>(ggml_blck_size(expected.type));
            if ((exact_types && stored != expected.type) || stored_bytes != expected.bytes) {
                fault("the tensor '" + name + "' has the wrong type");
            }
            // The weights themselves are not read, but the skip still makes sure that the file is
            // long enough to hold them.
            file.skip(expected.bytes, "the tensor '" + name + "'");
        }
        if (!file.at_end()) fault("the file goes on after its last tensor");
    }

  private:
    std::map<std::string, Expected, std::less<>> tensors_;
    std::uint64_t total_bytes_ = 0;
};

// Reads the next hyper-parameter and returns it if it lies within low and high, both included.
// Each call consumes one number, so the calls have to follow the file's order.
std::int32_t bounded(Cursor& file, std::string_view name, std::int32_t low, std::int32_t high) {
    const std::int32_t value = file.i32("the hyper-parameters");
    if (value < low || value > high)
        fault(std::string(name) + " is out of range (" + std::to_string(value) + ")");
    return value;
}

// The weight type of a model's ftype; only the ones whisper.cpp maps (it stops the process on the others).
std::optional<ggml_type> weight_type(std::int32_t ftype) {
    if (ftype < 0) return std::nullopt;
    // The ftype carries the quantisation version in its thousands: 2007 is version 2 of type 7.
    const std::int32_t plain = ftype % GGML_QNT_VERSION_FACTOR;
    if (plain < 0 || plain == 4 || plain == 5 || plain == 6 || plain > GGML_FTYPE_MOSTLY_Q1_0)
        return std::nullopt;
    return ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(plain));
}

// The prefix comes without a trailing dot, since it is continued both as "attn_ln" and as
// "attn.query". Matrices take the model's weight type while norms and biases stay F32. The key has
// no bias, which makes nine tensors.
void add_attention(TensorSet& set, const std::string& prefix, ggml_type wtype, std::int64_t state) {
    set.add(prefix + "_ln.weight", GGML_TYPE_F32, {state});
    set.add(prefix + "_ln.bias", GGML_TYPE_F32, {state});
    set.add(prefix + ".query.weight", wtype, {state, state});
    set.add(prefix + ".query.bias", GGML_TYPE_F32, {state});
    set.add(prefix + ".key.weight", wtype, {state, state});
    set.add(prefix + ".value.weight", wtype, {state, state});
    set.add(prefix + ".value.bias", GGML_TYPE_F32, {state});
    set.add(prefix + ".out.weight", wtype, {state, state});
    set.add(prefix + ".out.bias", GGML_TYPE_F32, {state});
}

// Unlike in add_attention, the prefix ends with a dot. The two matrices widen the state fourfold
// and bring it back, for example 384 to 1,536 to 384; with norms and biases that makes six
// tensors.
void add_mlp(TensorSet& set, const std::string& prefix, ggml_type wtype, std::int64_t state) {
    set.add(prefix + "mlp_ln.weight", GGML_TYPE_F32, {state});
    set.add(prefix + "mlp_ln.bias", GGML_TYPE_F32, {state});
    set.add(prefix + "mlp.0.weight", wtype, {state, 4 * state});
    set.add(prefix + "mlp.0.bias", GGML_TYPE_F32, {4 * state});
    set.add(prefix + "mlp.2.weight", wtype, {4 * state, state});
    set.add(prefix + "mlp.2.bias", GGML_TYPE_F32, {state});
}

// The layout whisper.cpp's model loader reads after the vocabulary size of the hyper-parameters: the rest of
// them, mel filters, vocabulary, then either no tensors at all or every tensor of the model.
void walk_whisper(Cursor& file, std::int32_t n_vocab) {
    // The caller has already read this number to tell the two kinds of file apart, so it is
    // checked here and not through bounded().
    if (n_vocab < kMinVocab || n_vocab > kMaxVocab) {
        fault("n_vocab is out of range (" + std::to_string(n_vocab) + ")");
    }
    const std::int32_t audio_ctx = bounded(file, "n_audio_ctx", 1, kMaxContext);
    const std::int32_t audio_state = bounded(file, "n_audio_state", 1, kMaxState);
    const std::int32_t audio_head = bounded(file, "n_audio_head", 1, kMaxState);
    const std::int32_t audio_layers = bounded(file, "n_audio_layer", 1, kMaxLayers);
    const std::int32_t text_ctx = bounded(file, "n_text_ctx", 1, kMaxContext);
    const std::int32_t text_state = bounded(file, "n_text_state", 1, kMaxState);
    const std::int32_t text_head = bounded(file, "n_text_head", 1, kMaxState);
    const std::int32_t text_layers = bounded(file, "n_text_layer", 1, kMaxLayers);
    const std::int32_t n_mels = bounded(file, "n_mels", 1, kMaxMels);
    const std::optional<ggml_type> wtype = weight_type(file.i32("the hyper-parameters"));
    if (!wtype) fault("the weight type is unknown");
    // whisper.cpp takes one state for both halves and divides each by its head count.
    if (text_state != audio_state) fault("the encoder and decoder widths differ");
    // The head counts are at least 1 after bounded(), so the remainders are defined. A width of
    // 384 with 6 heads passes and gives 64 per head.
    if (audio_state % audio_head != 0 || text_state % text_head != 0) {
        fault("the width is not a multiple of the head count");
    }

    if (file.i32("the mel filters") != n_mels) fault("the mel filters do not match n_mels");
    if (file.i32("the mel filters") != kFilterBins) fault("the mel filters have the wrong width");
    // Four bytes per filter value: 80 mels by 201 bins are 64,320 bytes. The values are not
    // inspected.
    file.skip(std::uint64_t{4} * static_cast<std::uint64_t>(n_mels) * kFilterBins, "the mel filters");

    const std::int32_t tokens = file.i32("the vocabulary");
    // The file may list fewer tokens than n_vocab, but not more.
    if (tokens < 0 || tokens > n_vocab) fault("the vocabulary size is out of range");
    for (std::int32_t i = 0; i < tokens; ++i) {
        // A negative length turns into at least 2^31 as unsigned, -1 into 4,294,967,295, and
        // skip() then compares it with what is left of the file.
        const auto length = static_cast<std::uint32_t>(file.i32("the vocabulary"));
        file.skip(length, "the vocabulary");
    }

    // The convolution kernels are not stored quantised: they are F32 in an F32 model and F16 in
    // any other.
    const ggml_type vtype = *wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
    const std::int64_t s = audio_state;
    const std::int64_t t = text_state;
    TensorSet set;
    set.add("encoder.positional_embedding", GGML_TYPE_F32, {s, audio_ctx});
    // Kernel width, input channels, output channels. The bias below is {1, s}, not {s}, and the
    // shape comparison tells these two apart.
    set.add("encoder.conv1.weight", vtype, {3, n_mels, s});
    set.add("encoder.conv1.bias", GGML_TYPE_F32, {1, s});
    set.add("encoder.conv2.weight", vtype, {3, s, s});
    set.add("encoder.conv2.bias", GGML_TYPE_F32, {1, s});
    set.add("encoder.ln_post.weight", GGML_TYPE_F32, {s});
    set.add("encoder.ln_post.bias", GGML_TYPE_F32, {s});
    for (std::int32_t i = 0; i < audio_layers; ++i) {
        const std::string block = "encoder.blocks." + std::to_string(i) + ".";
        add_mlp(set, block, *wtype, s);
        add_attention(set, block + "attn", *wtype, s);
    }
    set.add("decoder.positional_embedding", GGML_TYPE_F32, {t, text_ctx});
    set.add("decoder.token_embedding.weight", *wtype, {t, n_vocab});
    set.add("decoder.ln.weight", GGML_TYPE_F32, {t});
    set.add("decoder.ln.bias", GGML_TYPE_F32, {t});
    // A decoder block has a second attention group for the encoder's output, so it holds 24
    // tensors against 15 in an encoder block. With four layers on each side and the 11 tensors
    // outside the blocks, that makes 167.
    for (std::int32_t i = 0; i < text_layers; ++i) {
        const std::string block = "decoder.blocks." + std::to_string(i) + ".";
        add_mlp(set, block, *wtype, t);
        add_attention(set, block + "attn", *wtype, t);
        add_attention(set, block + "cross_attn", *wtype, t);
    }

    // A file that ends right after the vocabulary holds no weights. The expected total then has to
    // stay within the limit, as there are no stored bytes to measure it against.
    if (file.at_end()) {
        if (set.total_bytes() > kMaxWeightlessBytes)
            fault("a model without weights asks for too much memory");
        return;
    }
    set.walk(file, false);
}

// whisper.cpp builds the detector's graph for one fixed architecture and uses several of these numbers as
// strides and sizes without checking them, so each must be exactly what the graph is made for.
struct SileroLayer {
    std::int32_t in;
    std::int32_t out;
    std::int32_t kernel;
};
constexpr std::int32_t kSileroWindowSamples = 512;
constexpr std::int32_t kSileroContextSamples = 64;
// Input channels, output channels and kernel width of each layer. The layers chain, 129 to 128 to
// 64 to 64 to 128, and the last output equals the LSTM width.
constexpr std::array<SileroLayer, 4> kSileroEncoder{{{129, 128, 3}, {128, 64, 3}, {64, 64, 3}, {64, 128, 3}}};
constexpr std::int32_t kSileroLstm = 128;

// Consumes one number whether or not it matches, so the calls in walk_silero must keep the order
// of the file.
void expect_value(Cursor& file, std::string_view name, std::int32_t wanted) {
    if (file.i32("the hyper-parameters") != wanted)
        fault(std::string(name) + " is not " + std::to_string(wanted));
}

// The layout of whisper.cpp's Silero loader after the type name: version, window, hyper-parameters, then all
// 15 tensors.
void walk_silero(Cursor& file) {
    // The three version numbers are read to move past them; their values are not compared with
    // anything.
    for (int i = 0; i < 3; ++i) file.i32("the version");
    expect_value(file, "the window", kSileroWindowSamples);
    expect_value(file, "the context", kSileroContextSamples);
    expect_value(file, "the encoder layer count", static_cast<std::int32_t>(kSileroEncoder.size()));
    for (const SileroLayer& layer : kSileroEncoder) {
        expect_value(file, "an encoder layer's input", layer.in);
        expect_value(file, "an encoder layer's output", layer.out);
        expect_value(file, "an encoder layer's kernel", layer.kernel);
    }
    expect_value(file, "the LSTM input size", kSileroLstm);
    expect_value(file, "the LSTM width", kSileroLstm);
    expect_value(file, "the final convolution's input", kSileroLstm);
    expect_value(file, "the final convolution's output", 1);

    TensorSet set;
    // One tensor here, two for each of the four encoder layers, four for the LSTM and two for the
    // final convolution make the 15.
    set.add("_model.stft.forward_basis_buffer", GGML_TYPE_F16, {256, 1, 258});
    for (std::size_t i = 0; i < kSileroEncoder.size(); ++i) {
        const SileroLayer& layer = kSileroEncoder.at(i);
        const std::string prefix = "_model.encoder." + std::to_string(i) + ".reparam_conv.";
        set.add(prefix + "weight", GGML_TYPE_F16, {layer.kernel, layer.in, layer.out});
        set.add(prefix + "bias", GGML_TYPE_F32, {layer.out});
    }
    // An LSTM keeps the weights of its four gates stacked in one matrix, hence 4 times 128, or 512
    // rows.
    set.add("_model.decoder.rnn.weight_ih", GGML_TYPE_F32, {kSileroLstm, 4 * kSileroLstm});
    set.add("_model.decoder.rnn.weight_hh", GGML_TYPE_F32, {kSileroLstm, 4 * kSileroLstm});
    set.add("_model.decoder.rnn.bias_ih", GGML_TYPE_F32, {4 * kSileroLstm});
    set.add("_model.decoder.rnn.bias_hh", GGML_TYPE_F32, {4 * kSileroLstm});
    set.add("_model.decoder.decoder.2.weight", GGML_TYPE_F16, {kSileroLstm, 1});
    set.add("_model.decoder.decoder.2.bias", GGML_TYPE_F32, {1});
    // A detector without weights is of no use; whisper.cpp would run one on whatever memory it got.
    if (file.at_end()) fault("the file is cut short before the weights (incomplete download?)");
    // Stored types must match exactly here; an equal byte count is not enough as it is for Whisper
    // models.
    set.walk(file, true);
}

}  // namespace

Result<ModelFileKind> inspect_model_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        // A missing file gets the same fixed text whether or not the library sets an error code
        // for it; other errors keep the system's message.
        return fail(error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                           : "file not found");
    }
    // Tested before the size is asked for, since a directory or a device has no length that could
    // bound the cursor.
    if (!std::filesystem::is_regular_file(status)) {
        return fail("not a regular file");
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return fail(error.message());
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        // Read directly after the failed open, before another call can overwrite errno.
        return fail(std::strerror(errno));
    }
    try {
        Cursor file(stream, size);
        std::uint32_t magic = 0;
        // Has its own handler so that a file shorter than four bytes is reported as no model at
        // all and not as a download cut short.
        try {
            magic = static_cast<std::uint32_t>(file.i32("the header"));
        } catch (const Fault&) {
            return fail("not a ggml model file");
        }
        if (magic != kGgmlMagic) {
            return fail("not a ggml model file");
        }
        // A Silero file names its type next; a Whisper file's first number is its vocabulary size, far
        // above the length of any type name.
        const std::int32_t first = file.i32("the header");
        // 6 leads to reading a six-letter type name, 51,865 to the Whisper branch. A number
        // between the two ranges, such as 300, also goes there and fails as n_vocab. Just the
        // beginning of the name is compared, so a longer name starting with "silero" is accepted.
        if (first >= static_cast<std::int32_t>(kSileroType.size()) && first <= kMaxTypeName) {
            if (!file.text(static_cast<std::uint64_t>(first), "the model type").starts_with(kSileroType)) {
                return fail("not a ggml model file");
            }
            walk_silero(file);
            return ModelFileKind::Silero;
        }
        walk_whisper(file, first);
        return ModelFileKind::Whisper;
    } catch (const Fault& found) {
        // Catches faults of the checks alone; other exceptions, such as a failed allocation, pass
        // on to the caller.
        return fail(found.why);
    }
}

}  // namespace versari::transcription
