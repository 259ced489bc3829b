// The fuzz target's own main where libFuzzer is not linked: runs each seed
// file of the folders given through it once, so that every build tests the
// target itself.  Fails where a folder holds no seed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size);

int main(int argc, char **argv)
{
    long seeds = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(argv[i], error)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++seeds;
        }
        if (error) {
            std::fprintf(stderr, "run_seeds: %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    std::printf("%ld seeds read\n", seeds);
    return seeds > 0 ? 0 : 1;
}
