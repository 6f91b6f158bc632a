// The loopback model repository of the tests (tests/support/model_repository.h) as a program, for the host's
// end-to-end tests and for trying downloads by hand: `model_repository <fixture model>` prints the
// repository's origin and the host settings that use it, one per line, and serves until its standard input
// closes.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "model_repository.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: model_repository <fixture model file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::string tiny{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    versari::testing::ModelRepositoryServer server(std::move(tiny));
    const std::string origin = server.base("good").substr(0, server.base("good").size() - 6);
    std::printf("origin=%s\nVERSARI_TEST_MODEL_REVISION=%s\nVERSARI_TEST_MODEL_CATALOGUE=%s\n",
                origin.c_str(), versari::testing::kTestModelRevision,
                versari::testing::test_model_catalogue_setting().c_str());
    std::fflush(stdout);
    char buf[256];
    while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    return 0;
}
